#pragma once
// The one case folding of names for every program: the simple Unicode case folding (each code
// point to one code point, as Qt's QString::toCaseFolded does it), so that the Qt programs and the
// stand-alone ones take the same two names for one (ς, σ and Σ; ſ, s and S; K, the Kelvin sign K
// and k; ẞ and ß) and keep the same ones apart (İ and i).

namespace kvr::plain {

char32_t caseFolded(char32_t c);

} // namespace kvr::plain
