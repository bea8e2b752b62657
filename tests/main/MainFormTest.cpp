/*
 * Checks the main window class TForm1 as a tree of named Qt objects. Each test builds a fresh form
 * on the fixture's own machine and looks up children by object name. It then compares captions,
 * hints, popup menu layout, visibility and geometry against fixed expectations. Tests that check
 * sizes or layouts call FormCreate first, then ShowLauncherLayout, LargeForm or WidenForm to
 * switch between the 400-pixel narrow window and the 573-pixel wide one. Hints use a "short|long"
 * text whose halves feed the tooltip and the status bar.
 */
#include "package/controls/FileLabel.h"
#include "package/controls/FormControls.h"
#include "main/SplitIt.h"
#include "main/Unit1.h"
#include "platform/gui/Application.h"
#include "tests/support/FormTest.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

using namespace kvr;
using namespace kvr::mainprog;

namespace {

// Each window is built on a throw-away machine with its own program folder.
using MainForm = kvr::test::FormTest;

// Returns the visible text of the four caption-bearing kinds, tried in order; QAbstractButton
// covers push buttons and check boxes alike. Any other object gives a marker text that no expected
// caption in this file equals, so a name bound to an unexpected type fails with a readable
// difference.
QString captionOf(const QObject* o)
{
    if (auto* b = qobject_cast<const QAbstractButton*>(o))
        return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(o))
        return g->title();
    if (auto* l = qobject_cast<const QLabel*>(o))
        return l->text();
    if (auto* a = qobject_cast<const QAction*>(o))
        return a->text();
    return QStringLiteral("<no caption>");
}

// findChild searches all descendants by default, so controls nested in panels are found too. It
// returns nullptr when no object of type T carries the name, which both the presence and the
// absence checks below rely on.
template <typename T>
T* find(const TForm1& form, const char* name)
{
    return form.findChild<T*>(QLatin1String(name));
}

// Options of a query: the job takes them as parameters, and no hidden control holds them.
const char* const kOptionsOfTheJob[] = {"CbPath", "CbSubDir", "CBDatePrefix", "CBExe", "CbUpdateZip", "CBPassWord",
                                        "JJMM", "CbQuitOS", "CbSuccesMsg", "CbAutoRun", "CbAskFiles", "CbSFXMsg",
                                        "EdMsgSfx"};

// Pins the object names: every entry of widgets must resolve to some QWidget. Every job option
// must resolve to nothing, so the form carries no control for values the job takes as parameters.
TEST_F(MainForm, EveryComponentExistsUnderItsName)
{
    TForm1 form;
    // The list mixes labels, panels, list boxes, the splitter and the two menus; each only has to
    // be some kind of QWidget to be found.
    const char* widgets[] = {
        "InfoProcessus", "Lb3dRep", "Lb3dDest", "LbFileRep2Sav", "LbFileDest", "Panel1", "LabelInfo", "Bttn3dAbout",
        "Bttn3dPopMnu", "VisuZippage", "Image1", "LbFileBgZipd", "Lb3dFinalInfos", "LbFileNbProcess", "ProgressBar1",
        "memolog", "ListBox3", "PnExplo", "BvlExplo", "Lb3dExplo", "Bttn3DDelComboPath", "SplitIt1", "ComboPath",
        "BtQuitter3D", "LbError", "ListBox1", "LbFileInUse", "ListBox2", "PlRequete", "Button3DRequete",
        "Label3Requete", "PlNotice", "Label3DNotice", "Button3DNotice", "PnFormat", "Bttn3DForDsk", "Lb3dFormat",
        "Bttn3dForZip", "CbAutomation", "CbEject", "CbAutoClose", "StatusBar1", "GroupBox1", "CbOk", "CbOkEsc",
        "CbYesNo", "edTypeboiteInt", "Image2", "Label1", "Image3", "PopupMenu1", "LOG"};
    for (const char* name : widgets)
        EXPECT_NE(find<QWidget>(form, name), nullptr) << name;
    for (const char* name : kOptionsOfTheJob)
        EXPECT_EQ(find<QWidget>(form, name), nullptr) << name;
    // CloseTimer is a QTimer rather than a widget, so it is looked up by its own type; it ticks
    // every 1000 ms and starts stopped.
    EXPECT_NE(find<QTimer>(form, "CloseTimer"), nullptr);
    EXPECT_EQ(form.CloseTimer->interval(), 1000);
    EXPECT_FALSE(form.CloseTimer->isActive());
    // qobject_cast proves the members are the custom classes themselves and not just any QLabel or
    // QWidget.
    EXPECT_NE(qobject_cast<TFileLabel*>(form.LbFileRep2Sav), nullptr);
    EXPECT_NE(qobject_cast<TFileLabel*>(form.LbFileDest), nullptr);
    EXPECT_NE(qobject_cast<TSplitIt*>(form.SplitIt1), nullptr);
    // The splitter's starting state: horizontal, one pixel wide, 20 high and blue, checked before
    // any FormCreate call.
    EXPECT_EQ(form.SplitIt1->SplitDirection(), TSplitIt::sdHorizontal);
    EXPECT_EQ(form.SplitIt1->width(), 1);
    EXPECT_EQ(form.SplitIt1->height(), 20);
    EXPECT_EQ(form.SplitIt1->Color(), QColor(Qt::blue));
    // The free-space label blinks from construction, without FormCreate having run.
    EXPECT_TRUE(form.Lb3dExplo->blinking());
}

// show() is needed because isVisible is false for every widget of a window never shown; only after
// it does true or false mean something.
TEST_F(MainForm, HiddenOptionHoldersAreNotVisible)
{
    TForm1 form;
    form.show();
    // The group box, memo, third list and progress bar stay hidden even in a shown window.
    for (QWidget* w : QList<QWidget*>{form.GroupBox1, form.memolog, form.ListBox3, form.ProgressBar1})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    for (const char* name : kOptionsOfTheJob)
        EXPECT_EQ(find<QWidget>(form, name), nullptr) << name;
    // The check boxes, zipped-files view, two lists, explorer panel and path combo must be on
    // screen in the same shown window.
    for (QWidget* w : QList<QWidget*>{form.CbEject, form.CbAutoClose, form.CbAutomation, form.VisuZippage,
                                                      form.ListBox1, form.ListBox2, form.PnExplo, form.ComboPath})
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
}

// One expected caption: the object's name and its text as a UTF-8 literal.
struct Caption {
    const char* name;
    const char* caption;
};

// Captions are compared exactly, spaces and '&' mnemonic markers included. For example,
// "&Automatic launch " keeps both its ampersand and its trailing space, and Bttn3dForZip must have
// an empty caption.
TEST_F(MainForm, CaptionsAsTheFormGivesThem)
{
    TForm1 form;
    const Caption captions[] = {
        {"Lb3dRep", "- Datas path  : "},
        {"Lb3dDest", "- Target file   : "},
        {"VisuZippage", " Zipped Files "},
        {"LbFileNbProcess", "Wait..."},
        {"Lb3dExplo", "Free space on "},
        {"Bttn3DDelComboPath", "-"},
        {"BtQuitter3D", "ESC"},
        {"LbError", "Error (s) :"},
        {"LbFileInUse", "File(s) currently in use : "},
        {"Button3DRequete", "+/-"},
        {"Label3Requete", "Queries"},
        {"Label3DNotice", "Help"},
        {"Button3DNotice", "?"},
        {"Bttn3DForDsk", "A:"},
        {"Lb3dFormat", "<- Format ->"},
        {"Bttn3dForZip", ""},
        {"CbAutomation", "&Automatic launch "},
        {"CbEject", "Disk &ejection "},
        {"CbAutoClose", "Auto close"},
        {"Editerlefichierinidesparamtrages1", "Define / Delete / Modify Queries."},
        {"Voirleprocessusdesauvegarde1", "&Show Data Saving process"},
        {"DskTurn", "Rotating Floppy Disk Set"},
        {"PswTime", "&Permanent Zip Password / AutoClose"},
        {"admini", "Personalization / Limitation(s)"},
        {"LOGItem", "LOG file report"},
        {"SaveLog", "Save main events"},
        {"DelLog", "Reset LOG file"},
        {"ViewLog", "Show LOG file"},
        {"Gif", "Show &ZIP animations."},
        {"AffichageHint", "Show Hints."},
        {"about", "About..."},
    };
    for (const Caption& c : captions) {
        // The search is over QObject so menu actions, which are not widgets, are found as well;
        // ASSERT ends the test at the first missing name instead of adding a second failure on the
        // null object.
        const QObject* o = form.findChild<QObject*>(QLatin1String(c.name));
        ASSERT_NE(o, nullptr) << c.name;
        EXPECT_EQ(captionOf(o), QString::fromUtf8(c.caption)) << c.name;
    }
}

// Checks the popup menu's order by object name, the LOG menu's three entries, each shortcut, the
// one action checked at start and the actions that can be toggled.
TEST_F(MainForm, PopupMenuOrderShortcutsAndChecks)
{
    TForm1 form;
    QStringList order;
    // actions() lists entries in the order they were added, so this compares the menu's layout. An
    // unnamed separator would add an empty name and break the equality.
    for (QAction* a : form.PopupMenu1->actions())
        order << a->objectName();
    EXPECT_EQ(order, (QStringList{QStringLiteral("Editerlefichierinidesparamtrages1"), QStringLiteral("Voirleprocessusdesauvegarde1"),
                                  QStringLiteral("DskTurn"), QStringLiteral("PswTime"), QStringLiteral("admini"),
                                  QStringLiteral("LOGItem"), QStringLiteral("Gif"), QStringLiteral("AffichageHint"),
                                  QStringLiteral("about")}));
    QStringList inLog;
    for (QAction* a : form.LOG->actions())
        inLog << a->objectName();
    EXPECT_EQ(inLog, (QStringList{QStringLiteral("SaveLog"), QStringLiteral("DelLog"), QStringLiteral("ViewLog")}));
    // Pairs each action with its expected key text.
    const struct {
        QAction* action;
        const char* keys;
    } shortcuts[] = {{form.Editerlefichierinidesparamtrages1, "Ctrl+R"}, {form.Voirleprocessusdesauvegarde1, "Ctrl+S"},
                     {form.DskTurn, "Ctrl+J"}, {form.PswTime, "Ctrl+P"}, {form.admini, "Ctrl+A"},
                     {form.ViewLog, "Ctrl+L"}, {form.SaveLog, ""}, {form.DelLog, ""}, {form.Gif, ""},
                     {form.AffichageHint, ""}, {form.about, ""}};
    // An empty text gives an empty QKeySequence, so the entries with "" assert that the action has
    // no shortcut at all.
    for (const auto& s : shortcuts)
        EXPECT_EQ(s.action->shortcut(), QKeySequence(QString::fromUtf8(s.keys))) << s.action->objectName().toStdString();
    // Only the hints action starts checked; the four toggles below are required to be checkable,
    // not checked.
    EXPECT_TRUE(form.AffichageHint->isChecked());
    for (QAction* toggle : {form.Voirleprocessusdesauvegarde1, form.DskTurn, form.SaveLog, form.Gif})
        EXPECT_TRUE(toggle->isCheckable()) << toggle->objectName().toStdString();
}

// One hint case: the object name, the raw two-part hint, the expected tooltip and the expected
// status-line text.
struct Hint {
    const char* name;
    const char* hint;
    const char* tooltip;
    const char* status;
};

// A hint without '|' gives the same text to tooltip and status line. A leading '|' leaves an empty
// short part, so the tooltip is empty. For example, "|Quit with Esc key " gives tooltip "" and
// status "Quit with Esc key ".
TEST_F(MainForm, HintsSplitIntoTooltipAndStatusLine)
{
    TForm1 form;
    const Hint hints[] = {
        {"Bttn3dAbout", "About...", "About...", "About..."},
        {"Bttn3dPopMnu", "Options...", "Options...", "Options..."},
        {"BtQuitter3D", "|Quit with Esc key ", "", "Quit with Esc key "},
        {"PlRequete", "Define / Change a query.", "Define / Change a query.", "Define / Change a query."},
        {"Label3DNotice", "HELP File", "HELP File", "HELP File"},
        {"Button3DNotice", "ShortCut keys", "ShortCut keys", "ShortCut keys"},
        {"PnFormat", "Quick formatting of 1.44 Mo or Zip 100.", "Quick formatting of 1.44 Mo or Zip 100.",
         "Quick formatting of 1.44 Mo or Zip 100."},
        {"Bttn3DForDsk", "|Format 1.44 Mo floppy disk", "", "Format 1.44 Mo floppy disk"},
        {"Bttn3dForZip", "|Format ZIP 100 Mo disk ( blank if undetected )", "", "Format ZIP 100 Mo disk ( blank if undetected )"},
        {"CbAutomation", "|ACTIVE / DESACTIVE temporaly automatic launch.", "", "ACTIVE / DESACTIVE temporaly automatic launch."},
        {"CbEject", "|Medium ejection at the end of the archiving process.", "",
         "Medium ejection at the end of the archiving process."},
        {"CbAutoClose", "|Auto close of KELVARIS program.", "", "Auto close of KELVARIS program."},
        {"ComboPath", "| Make Quickly a directory for your data. Press F12 to open with explorer. ", "",
         " Make Quickly a directory for your data. Press F12 to open with explorer. "},
        {"Bttn3DDelComboPath", "|Del history.", "", "Del history."},
        {"SplitIt1", "| Adjust combo size for easy long directory creation.", "",
         " Adjust combo size for easy long directory creation."},
        {"Lb3dExplo", "| F12 Key open explorer ( Archive check ).", "", " F12 Key open explorer ( Archive check )."},
        {"BvlExplo", "| F12 key open explorer.", "", " F12 key open explorer."},
    };
    for (const Hint& h : hints) {
        auto* w = form.findChild<QWidget*>(QLatin1String(h.name));
        ASSERT_NE(w, nullptr) << h.name;
        EXPECT_EQ(hintOf(w), QString::fromUtf8(h.hint)) << h.name;
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(h.tooltip)) << h.name;
        // The status text is GetLongHint of the stored hint, so a space right after the bar, as in
        // ComboPath's hint, stays at the start.
        EXPECT_EQ(GetLongHint(hintOf(w)), QString::fromUtf8(h.status)) << h.name;
    }
}

// The split is at the first '|' only: "|b|c" gives an empty short part and "b|c" as the long part.
// A text without a bar is returned whole by both helpers.
TEST_F(MainForm, HintHelpersFollowTheTwoPartForm)
{
    EXPECT_EQ(GetShortHint(QStringLiteral("a|b")), QStringLiteral("a"));
    EXPECT_EQ(GetLongHint(QStringLiteral("a|b")), QStringLiteral("b"));
    EXPECT_EQ(GetShortHint(QStringLiteral("whole")), QStringLiteral("whole"));
    EXPECT_EQ(GetLongHint(QStringLiteral("whole")), QStringLiteral("whole"));
    EXPECT_EQ(GetShortHint(QStringLiteral("|b|c")), QString());
    EXPECT_EQ(GetLongHint(QStringLiteral("|b|c")), QStringLiteral("b|c"));
}

// A QEnterEvent sent straight to the widget stands in for the mouse. CbEject's hint starts with
// '|', so the status bar shows only the part after it. Bttn3dAbout has no bar, so "About..." shows
// whole.
TEST_F(MainForm, HoveringShowsTheLongHintInTheStatusBar)
{
    TForm1 form;
    form.show();
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(form.CbEject, &enter);
    EXPECT_EQ(form.StatusBar1->currentMessage(), QStringLiteral("Medium ejection at the end of the archiving process."));
    QApplication::sendEvent(form.Bttn3dAbout, &enter);
    EXPECT_EQ(form.StatusBar1->currentMessage(), QStringLiteral("About..."));
    // ShowLongHint takes a raw two-part text and puts only the part after the bar into the status
    // bar.
    form.ShowLongHint(QStringLiteral("short|long part"));
    EXPECT_EQ(form.StatusBar1->currentMessage(), QStringLiteral("long part"));
}

// setHint replaces a hint after construction, and the text it is given arrives unchanged as both
// tooltip and status tip.
TEST_F(MainForm, ChangedHintReachesTooltipAndStatusLine)
{
    TForm1 form;
    setHint(form.Bttn3DForDsk, kFeatureDeactivated);
    EXPECT_EQ(form.Bttn3DForDsk->toolTip(), kFeatureDeactivated);
    EXPECT_EQ(form.Bttn3DForDsk->statusTip(), kFeatureDeactivated);
}

// The window's tooltips follow the application's hints switch ("Show Hints.") and stay five seconds.
TEST_F(MainForm, TooltipsShowOnlyWhileHintsAreOn)
{
    TForm1 form;
    form.FormCreate();
    form.show();
    // The application object is shared by every test in the process, so the hints switch set here
    // is still true when later tests run.
    platform::Application* app = platform::Application::instance();
    QWidget* about = form.Bttn3dAbout;
    const auto hover = [about] {
        // A ToolTip help event needs both the widget-local point and its global position, the
        // latter mapped from the same (2, 2).
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), about->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(about, &help);
    };
    app->setShowHint(false);
    hover();
    // With hints off, the same hover brings up no tooltip at all.
    EXPECT_FALSE(QToolTip::isVisible());
    app->setShowHint(true);
    hover();
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("About..."));
    EXPECT_EQ(app->hintHidePause(), 5000);
    // Hides the tooltip so it does not stay on screen into the next test.
    QToolTip::hideText();
}

// FormCreate sets the title and the 400×217 size; equal minimum and maximum sizes fix the size.
// isVisibleTo(&form) judges visibility relative to the form, so no show() is needed. The style's
// tooltip wake-up and fall-asleep delays are both 1000 ms.
TEST_F(MainForm, FormCreateGivesTheNarrowWindowWithItsCaption)
{
    TForm1 form;
    form.FormCreate();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Daily Data Saving and compression tool."));
    EXPECT_EQ(form.size(), QSize(400, 217));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());  // a single border: not resizable
    EXPECT_EQ(form.narrowWidth(), 400);
    EXPECT_EQ(form.wideWidth(), 573);
    EXPECT_FALSE(form.ListBox3->isVisibleTo(&form));
    EXPECT_TRUE(form.VisuZippage->isVisibleTo(&form));
    // The path combo holds at least one history entry after FormCreate.
    EXPECT_GE(form.ComboPath->count(), 1);
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 1000);
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_FallAsleepDelay), 1000);
}

// The launcher layout widens the window to 15 pixels past the queries panel's right edge, which
// comes to 573. It hides the run view (lists, error and in-use labels, zipped-files view), shows
// the launcher panels, and gives the file labels sample names and Image3 a picture.
TEST_F(MainForm, LauncherLayout)
{
    TForm1 form;
    form.FormCreate();
    form.ShowLauncherLayout();
    EXPECT_EQ(form.width(), form.PlRequete->x() + form.PlRequete->width() + 15);
    EXPECT_EQ(form.width(), 573);
    for (QWidget* w : QList<QWidget*>{form.ListBox1, form.ListBox2, form.LbError, form.LbFileInUse, form.VisuZippage})
        EXPECT_FALSE(w->isVisibleTo(&form)) << w->objectName().toStdString();
    for (QWidget* w : QList<QWidget*>{form.ListBox3, form.PlNotice, form.PlRequete, form.Image3})
        EXPECT_TRUE(w->isVisibleTo(&form)) << w->objectName().toStdString();
    EXPECT_EQ(form.LbFileRep2Sav->FileName(), QStringLiteral("C:\\MyPreciousFiles\\*.*"));
    EXPECT_EQ(form.LbFileDest->FileName(), QStringLiteral("A Zip or Exe archive file"));
    EXPECT_FALSE(form.Image3->pixmap().isNull());
}

// pos() is the frame's corner while width and height are the client size, so the centre is
// approximate. The 2-pixel Manhattan tolerance absorbs rounding such as 217 / 2 = 108.
TEST_F(MainForm, ShownCentredOnTheScreenInItsStartWidth)
{
    TForm1 form;
    form.FormCreate();
    form.ShowLauncherLayout();
    form.show();
    const QPoint screenCentre = form.screen()->availableGeometry().center();
    EXPECT_LE((form.pos() + QPoint(form.width() / 2, form.height() / 2) - screenCentre).manhattanLength(), 2);
}

// LargeForm toggles between the two widths: 400 → 573 → 400. WidenForm always goes to the wide
// width, so it gives 573 again.
TEST_F(MainForm, LargeFormTwiceReturnsToTheFirstWidth)
{
    TForm1 form;
    form.FormCreate();
    form.LargeForm();
    EXPECT_EQ(form.width(), 573);
    form.LargeForm();
    EXPECT_EQ(form.width(), 400);
    form.WidenForm();
    EXPECT_EQ(form.width(), 573);
}

// geometry().right() is x + width - 1, so 399 is the last column of the 400-pixel narrow part.
// Controls of the wide part must start at column 400 or later.
TEST_F(MainForm, ControlsOfTheNarrowPartStayInsideIt)
{
    TForm1 form;
    form.FormCreate();
    form.show();
    for (QWidget* w : QList<QWidget*>{form.InfoProcessus, form.VisuZippage, form.PnExplo, form.BtQuitter3D,
                                                      form.ListBox3})
        EXPECT_LE(w->geometry().right(), 399) << w->objectName().toStdString();
    for (QWidget* w : QList<QWidget*>{form.ListBox1, form.ListBox2, form.PnFormat, form.CbAutoClose,
                                                      form.PlRequete, form.PlNotice})
        EXPECT_GE(w->x(), 400) << w->objectName().toStdString();
    const int clientBottom = form.centralWidget()->height();
    // Only direct children that are visible to the form are checked; hidden ones may sit anywhere.
    for (QWidget* w : form.centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isVisibleTo(&form)) {
            EXPECT_LE(w->geometry().bottom(), clientBottom) << w->objectName().toStdString();
        }
    }
}

// Not an assertion: it pops the menu up and lets processEvents lay it out and paint it before
// saveScreenshot writes a picture, then hides the menu.
TEST_F(MainForm, PopupMenuPicture)
{
    TForm1 form;
    form.show();
    form.PopupMenu1->popup(form.mapToGlobal(QPoint(20, 20)));
    QApplication::processEvents();
    saveScreenshot(*form.PopupMenu1, QStringLiteral("popup_menu.png"));
    form.PopupMenu1->hide();
}

} // namespace
