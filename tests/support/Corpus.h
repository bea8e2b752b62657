#pragma once
// The shared test corpus (KVR_CORPUS_DIR, ../shared/corpus beside the project): CI has it; on a
// fresh clone of the project alone it is absent, and the tests that need it skip, naming it.

#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

namespace kvr::test {

inline bool corpusPresent() { return QFileInfo(QStringLiteral(KVR_CORPUS_DIR)).isDir(); }

} // namespace kvr::test

#define KVR_SKIP_WITHOUT_CORPUS()                                                                                   \
    if (!::kvr::test::corpusPresent())                                                                              \
    GTEST_SKIP() << "the shared corpus " KVR_CORPUS_DIR " (../shared/corpus) is absent"
