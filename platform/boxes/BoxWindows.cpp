/*
 * Builds the FLTK windows for the message, input and file-choice boxes, sizing each one from its
 * measured text and laying out widgets with fixed margins and gaps. Each window's callbacks
 * receive a pointer to its wrapper's Parts struct and write the answer into it, and run(),
 * result(), closed() and accepted() read it back. A window either runs modally through runModal,
 * or is shown and then driven by press, type, accept, set or check, each followed by Fl::check so
 * the display catches up. available() opens the display once, and pump does nothing until that has
 * succeeded.
 */
#include "platform/boxes/BoxWindows.h"

#include "platform/plain/Text.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Browser.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Secret_Input.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kvr::boxes::windows {

using plain::MsgButtons;
using plain::MsgResult;
using plain::MsgType;

namespace {

constexpr int kMargin = 12;
constexpr int kGap = 8;
constexpr int kButtonHeight = 28;
constexpr int kTextSize = 14;
constexpr Fl_Font kTextFont = FL_HELVETICA;

// The system's texts break lines with CR (LF), as a Windows message box does.
std::string withLineFeeds(const std::string& text)
{
    // "\r\n" is replaced first so that a CRLF pair becomes one line feed rather than two, and any
    // lone CR left over then becomes a line feed: "a\r\nb\rc" gives "a\nb\nc".
    return plain::replaceAll(plain::replaceAll(text, "\r\n", "\n"), "\r", "\n");
}

// Text drawn as it is: no '@' symbols, no '&' shortcuts, words wrapped at the widget's width.
class TextBox : public Fl_Widget {
public:
    TextBox(int x, int y, int w, int h, std::string text) : Fl_Widget(x, y, w, h), m_text(std::move(text)) {}
    void draw() override
    {
        fl_font(kTextFont, kTextSize);
        fl_color(FL_FOREGROUND_COLOR);
        // The trailing 0 turns off '@' symbol drawing, and FL_ALIGN_WRAP at the widget's width
        // reproduces the wrapping that measure predicted.
        fl_draw(m_text.c_str(), x(), y(), w(), h(), Fl_Align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP),
                nullptr, 0);
    }
    // The size the text takes, wrapped at most at maxWidth.
    static void measure(const std::string& text, int maxWidth, int& w, int& h)
    {
        fl_font(kTextFont, kTextSize);
        w = 0;
        h = 0;
        // With w at 0, fl_measure does not wrap, so w comes back as the widest line's width.
        fl_measure(text.c_str(), w, h, 0);
        // A text wider than maxWidth is measured again, wrapped at maxWidth, so its height grows
        // to cover the extra lines instead of the box growing wider.
        if (w > maxWidth) {
            w = maxWidth;
            h = 0;
            fl_measure(text.c_str(), w, h, 0);
        }
    }

private:
    std::string m_text;
};

// The box's icon, drawn as FLTK's own message boxes draw theirs.
class IconBox : public Fl_Widget {
public:
    IconBox(int x, int y, int size, MsgType type) : Fl_Widget(x, y, size, size), m_type(type) {}
    void draw() override
    {
        const struct {
            Fl_Color back;
            Fl_Color front;
            const char* symbol;
        } looks[] = {{FL_BLUE, FL_WHITE, "i"}, {FL_YELLOW, FL_BLACK, "!"}, {FL_RED, FL_WHITE, "X"}, {FL_BLUE, FL_WHITE, "?"}};
        // The entries are picked by MsgType's underlying value, so their order has to follow that
        // enum's order.
        const auto& look = looks[int(m_type)];
        fl_color(look.back);
        // A filled disc is drawn first and then a dark outline over its edge.
        fl_pie(x(), y(), w(), h(), 0, 360);
        fl_color(FL_DARK3);
        fl_arc(x(), y(), w(), h(), 0, 360);
        fl_color(look.front);
        // The symbol is two thirds of the icon's height, which is 32 for the 48-pixel icon.
        fl_font(FL_HELVETICA_BOLD, h() * 2 / 3);
        fl_draw(look.symbol, x(), y(), w(), h(), FL_ALIGN_CENTER, nullptr, 0);
    }

private:
    MsgType m_type;
};

int labelWidth(const std::string& label)
{
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    // The label's width plus 24 pixels of padding, with a minimum of 90: "OK" gets 90, and a label
    // 80 pixels wide gets 104.
    return std::max(90, int(fl_width(label.c_str())) + 24);
}

void centre(Fl_Window& window)
{
    // The window is centred across the screen and placed a third of the way down, clamped at 0 so
    // a window larger than the screen starts at its edge.
    window.position(std::max(0, (Fl::w() - window.w()) / 2), std::max(0, (Fl::h() - window.h()) / 3));
}

// Runs the shown window until it is hidden.
void runModal(Fl_Window& window)
{
    window.show();
    // Fl::wait blocks until events arrive; the loop ends once a callback hides the window.
    while (window.shown())
        Fl::wait();
}

// Set only by available() after the display has opened; pump checks it so that no FLTK call
// happens without a display.
bool opened = false;

} // namespace

void setIcon(plain::RgbaImage icon)
{
    // FLTK takes a copy of the picture for the windows it shows later.
    const Fl_RGB_Image image(icon.pixels.data(), icon.width, icon.height, 4);
    Fl_Window::default_icon(&image);
}

bool available()
{
    // The static lambda runs on the first call only, and both its answer and any display it opened
    // are kept for the rest of the program.
    static const bool usable = [] {
        const char* display = std::getenv("DISPLAY");
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        // An unset or empty DISPLAY, or QT_QPA_PLATFORM set to "offscreen", means no window is
        // attempted.
        if (!display || !*display || (platform && std::strcmp(platform, "offscreen") == 0))
            return false;
        // Opened with Xlib itself, as FLTK ends the program when it cannot open the display, and
        // that connection handed to FLTK: closed and opened again, a server with no other client
        // could reset in between and refuse the second.
        ::Display* connection = ::XOpenDisplay(nullptr);
        if (!connection)
            return false;
        fl_open_display(connection);
        // Set once when the display opens, so every window built later uses this scheme.
        Fl::scheme("gtk+");
        opened = true;
        return true;
    }();
    return usable;
}

void pump()
{
    if (opened)
        Fl::check();
}

std::vector<MsgResult> buttonsOf(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return {MsgResult::Ok};
    case MsgButtons::OkCancel: return {MsgResult::Ok, MsgResult::Cancel};
    case MsgButtons::YesNo: return {MsgResult::Yes, MsgResult::No};
    case MsgButtons::YesNoCancel: return {MsgResult::Yes, MsgResult::No, MsgResult::Cancel};
    case MsgButtons::AbortRetryIgnore: return {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore};
    case MsgButtons::RetryCancel: return {MsgResult::Retry, MsgResult::Cancel};
    case MsgButtons::YesCancelAbortRetry: return {MsgResult::Yes, MsgResult::Cancel, MsgResult::Abort, MsgResult::Retry};
    }
    // Reached only for a value outside the listed enumerators, which then gets a single OK button.
    return {MsgResult::Ok};
}

std::string buttonText(MsgResult button)
{
    switch (button) {
    case MsgResult::Ok: return "OK";
    case MsgResult::Cancel: return "Cancel";
    case MsgResult::Abort: return "Abort";
    case MsgResult::Retry: return "Retry";
    case MsgResult::Ignore: return "Ignore";
    case MsgResult::Yes: return "Yes";
    case MsgResult::No: return "No";
    }
    return "OK";
}

// ---- the message box ----

struct MessageWindow::Parts {
    // Owns the window; the buttons are raw pointers to child widgets that the window deletes along
    // with itself.
    std::unique_ptr<Fl_Double_Window> window;
    std::vector<std::pair<Fl_Button*, MsgResult>> buttons;
    // The answer run gives when the window closes without any answer being set.
    MsgResult wayOut = MsgResult::Ok;
    std::optional<MsgResult> escape;  // what Esc and the close button answer; none: nothing happens
    // Stays empty until a button press, or Esc where the box has an escape answer, sets it.
    std::optional<MsgResult> result;

    static void pressed(Fl_Widget* w, void* data)
    {
        auto* parts = static_cast<Parts*>(data);
        for (const auto& [button, value] : parts->buttons)
            if (button == w)
                parts->result = value;
        // Hiding the window ends runModal's loop and closes a window that was only shown.
        parts->window->hide();
    }
    // Esc and the window's close box.
    static void closing(Fl_Widget*, void* data)
    {
        auto* parts = static_cast<Parts*>(data);
        // Without an escape answer the callback returns without hiding, so Esc and the close box
        // leave the window open; this callback replaces FLTK's default, which would hide it.
        if (!parts->escape)
            return;
        parts->result = parts->escape;
        parts->window->hide();
    }
};

MessageWindow::MessageWindow(const std::string& caption, const std::string& text, MsgType type, MsgButtons buttons)
    : m(std::make_unique<Parts>())
{
    const std::string body = withLineFeeds(text);
    int textW = 0;
    int textH = 0;
    // The text wraps at 520 pixels.
    TextBox::measure(body, 520, textW, textH);
    constexpr int kIcon = 48;
    const std::vector<MsgResult> kinds = buttonsOf(buttons);
    int rowW = 0;
    for (MsgResult kind : kinds)
        rowW += labelWidth(buttonText(kind)) + kGap;
    // The row is each button's width plus a gap, minus the last gap: OK and Cancel at 90 each give
    // 90 + 8 + 90 = 188.
    rowW -= kGap;
    // A 300×40 text gives contentW = 48 + 12 + 300 = 360, W = 24 + 360 + 8 = 392, top = 48 and H =
    // 36 + 48 + 28 = 112.
    const int contentW = std::max(kIcon + kMargin + textW, rowW);
    const int W = kMargin * 2 + contentW + 8;
    const int top = std::max(kIcon, textH);
    const int H = kMargin * 3 + top + kButtonHeight;

    // Widgets created with new from here on become children of this window until end() closes it.
    m->window = std::make_unique<Fl_Double_Window>(W, H);
    m->window->copy_label(caption.c_str());
    m->window->set_modal();
    m->window->callback(&Parts::closing, m.get());
    new IconBox(kMargin, kMargin, kIcon, type);
    // A text shorter than the icon is centred against it vertically, and 4 pixels of slack keep
    // the last wrapped line from being clipped.
    new TextBox(kMargin * 2 + kIcon, kMargin + (textH < kIcon ? (kIcon - textH) / 2 : 0), textW + 4, textH + 4, body);
    // Buttons are right-aligned: the row starts its own width to the left of the right margin.
    int x = W - kMargin - rowW;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const std::string label = buttonText(kinds[i]);
        const int bw = labelWidth(label);
        // The first button is a return button, so Enter presses it.
        Fl_Button* button = i == 0 ? new Fl_Return_Button(x, H - kMargin - kButtonHeight, bw, kButtonHeight)
                                   : new Fl_Button(x, H - kMargin - kButtonHeight, bw, kButtonHeight);
        button->copy_label(label.c_str());
        button->callback(&Parts::pressed, m.get());
        m->buttons.emplace_back(button, kinds[i]);
        x += bw + kGap;
    }
    m->window->end();
    m->wayOut = plain::wayOut(buttons);
    m->escape = plain::escapeAnswer(buttons);
    centre(*m->window);
}

MessageWindow::~MessageWindow() = default;

MsgResult MessageWindow::run()
{
    runModal(*m->window);
    // A window hidden without any answer set yields the box's way out.
    return m->result.value_or(m->wayOut);
}

void MessageWindow::show()
{
    m->window->show();
    // Fl::check handles the pending events once without waiting, so the window is drawn before the
    // caller goes on.
    Fl::check();
}

bool MessageWindow::press(MsgResult button)
{
    for (const auto& [widget, value] : m->buttons)
        if (value == button) {
            // do_callback runs pressed exactly as a click would, which sets the result and hides
            // the window.
            widget->do_callback();
            Fl::check();
            return true;
        }
    return false;
}

std::optional<MsgResult> MessageWindow::result() const { return m->result; }

// ---- the input box and the files to extract ----

namespace {

// A window of a prompt over a line to type in, room for more below it, then OK and Cancel.
struct FormParts {
    std::unique_ptr<Fl_Double_Window> window;
    Fl_Input* line = nullptr;
    Fl_Button* ok = nullptr;
    Fl_Button* cancel = nullptr;
    // Set by OK, by Cancel, and by the close box, because the window's callback is also cancelled.
    bool closed = false;
    bool accepted = false;

    static void okPressed(Fl_Widget*, void* data) { static_cast<FormParts*>(data)->close(true); }
    static void cancelled(Fl_Widget*, void* data) { static_cast<FormParts*>(data)->close(false); }
    void close(bool accept)
    {
        accepted = accept;
        closed = true;
        window->hide();
    }

    // Builds the window; returns where the room of `roomHeight` below the line begins.
    int build(const std::string& caption, const std::string& prompt, const std::string& text, int minWidth, int roomHeight,
              bool masked = false)
    {
        const std::string body = withLineFeeds(prompt);
        int textW = 0;
        int textH = 0;
        TextBox::measure(body, minWidth, textW, textH);
        const int W = std::max(minWidth, textW + kMargin * 2);
        // The room below the line gets its own margin when one is asked for; with a height of 0 it
        // adds nothing.
        const int room = roomHeight > 0 ? roomHeight + kMargin : 0;
        // With a textH of 20 and a list of 100, room is 112 and H = 48 + 20 + 28 + 112 + 28 = 236;
        // the list then spans 84 to 184 and the buttons start at 196.
        const int H = kMargin * 4 + textH + 28 + room + kButtonHeight;
        window = std::make_unique<Fl_Double_Window>(W, H);
        window->copy_label(caption.c_str());
        window->set_modal();
        // The close box acts as Cancel.
        window->callback(&FormParts::cancelled, this);
        new TextBox(kMargin, kMargin, W - kMargin * 2, textH + 4, body);
        line = masked ? new Fl_Secret_Input(kMargin, kMargin * 2 + textH, W - kMargin * 2, 28)
                      : new Fl_Input(kMargin, kMargin * 2 + textH, W - kMargin * 2, 28);
        line->value(text.c_str());
        // Both buttons take the width of the wider label.
        const int bw = std::max(labelWidth("OK"), labelWidth("Cancel"));
        ok = new Fl_Return_Button(W - kMargin - bw * 2 - kGap, H - kMargin - kButtonHeight, bw, kButtonHeight, "OK");
        ok->callback(&FormParts::okPressed, this);
        cancel = new Fl_Button(W - kMargin - bw, H - kMargin - kButtonHeight, bw, kButtonHeight, "Cancel");
        cancel->callback(&FormParts::cancelled, this);
        // Below the line plus one margin: where the room starts, which is 84 in the example above.
        return kMargin * 3 + textH + 28;
    }
    void finish()
    {
        // Ends the window's group so that later widgets do not land in it; FilesWindow adds its
        // list between build and finish for this reason.
        window->end();
        centre(*window);
    }
};

} // namespace

struct InputWindow::Parts : FormParts {};

InputWindow::InputWindow(const std::string& caption, const std::string& prompt, const std::string& text, bool masked)
    : m(std::make_unique<Parts>())
{
    // The window is at least 400 pixels wide and has no room below the line.
    m->build(caption, prompt, text, 400, 0, masked);
    m->finish();
}

InputWindow::~InputWindow() = default;

std::optional<std::string> InputWindow::run()
{
    m->line->take_focus();
    // Sets the cursor at the end and the mark at 0, so the whole default text is selected and
    // typing replaces it.
    m->line->position(m->line->size(), 0);
    runModal(*m->window);
    return result();
}

void InputWindow::show()
{
    m->window->show();
    Fl::check();
}

void InputWindow::type(const std::string& text)
{
    m->line->value(text.c_str());
    Fl::check();
}

void InputWindow::accept() { m->ok->do_callback(); }

void InputWindow::cancel() { m->cancel->do_callback(); }

bool InputWindow::closed() const { return m->closed; }

std::optional<std::string> InputWindow::result() const
{
    // The line is read at the time of the call; the result is nullopt unless OK closed the window.
    return m->accepted ? std::optional<std::string>(m->line->value()) : std::nullopt;
}

struct FilesWindow::Parts : FormParts {
    Fl_Check_Browser* files = nullptr;
    std::vector<std::string> names;
};

FilesWindow::FilesWindow(const std::string& caption, const std::string& prompt, const plain::FileChoice& choice)
    : m(std::make_unique<Parts>())
{
    // Each name takes 20 pixels plus 8, held between 100 and 300: 3 names give 68 and so 100, and
    // 20 names give 408 and so 300.
    const int listH = std::clamp(int(choice.names.size()) * 20 + 8, 100, 300);
    const int top = m->build(caption, prompt, choice.folder, 460, listH);
    m->files = new Fl_Check_Browser(kMargin, top, m->window->w() - kMargin * 2, listH);
    m->files->textfont(kTextFont);
    for (std::size_t i = 0; i < choice.names.size(); ++i) {
        // Names beyond the end of chosen start unticked.
        m->files->add(choice.names[i].c_str(), i < choice.chosen.size() && choice.chosen[i] ? 1 : 0);
        // Names are kept in row order so that check and readInto can map a name to its browser
        // row.
        m->names.push_back(choice.names[i]);
    }
    // Resizing the window stretches the list.
    m->window->resizable(m->files);
    m->finish();
}

FilesWindow::~FilesWindow() = default;

bool FilesWindow::run()
{
    runModal(*m->window);
    return m->accepted;
}

void FilesWindow::show()
{
    m->window->show();
    Fl::check();
}

bool FilesWindow::set(const std::string& control, const std::string& value)
{
    // The folder's line is the only control set can write to.
    if (control != "EdFolder")
        return false;
    m->line->value(value.c_str());
    Fl::check();
    return true;
}

bool FilesWindow::check(const std::string& name, bool on)
{
    for (std::size_t i = 0; i < m->names.size(); ++i)
        if (m->names[i] == name) {
            // Fl_Check_Browser counts its rows from 1.
            m->files->checked(int(i) + 1, on ? 1 : 0);
            m->files->redraw();
            Fl::check();
            return true;
        }
    return false;
}

bool FilesWindow::click(const std::string& control)
{
    if (control == "BtnOk")
        accept();
    else if (control == "BtnCancel")
        cancel();
    else
        return false;
    return true;
}

void FilesWindow::accept() { m->ok->do_callback(); }

void FilesWindow::cancel() { m->cancel->do_callback(); }

bool FilesWindow::closed() const { return m->closed; }

bool FilesWindow::accepted() const { return m->accepted; }

void FilesWindow::readInto(plain::FileChoice& choice) const
{
    choice.folder = m->line->value();
    // chosen is rebuilt to match names, one entry per row.
    choice.chosen.assign(m->names.size(), false);
    for (std::size_t i = 0; i < m->names.size(); ++i)
        choice.chosen[i] = m->files->checked(int(i) + 1) != 0;
}

} // namespace kvr::boxes::windows
