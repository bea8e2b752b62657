#include "main/Unit1.h"

#include "main/CommandLine.h"
#include "package/controls/FileLabel.h"
#include "package/controls/FormControls.h"
#include "package/controls/LoadIcon.h"
#include "main/MainUnit.h"
#include "package/backup/LogRun.h"
#include "package/ComboIniStock.h"
#include "package/FonctionsUtiles.h"
#include "package/settings/General.h"
#include "main/SplitIt.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/Process.h"
#include "platform/gui/Application.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyleFactory>
#include <QTimer>
#include <QToolTip>

#include <cmath>

namespace kvr::mainprog {

namespace {
// Layout of the form: the narrow part ends where the format panel begins.
constexpr int kNarrowWidth = 400;
constexpr int kFormHeight = 217;
constexpr int kStatusHeight = 20;
constexpr int kColumnLeft = 400;
constexpr int kColumnWidth = 158;
constexpr int kSplitStart = 197;

// Hint timing of the application: a tooltip comes after 1000 ms, and again after 1000 ms once
// the pointer has moved on; it stays 5000 ms.
constexpr int kHintPause = 1000;
constexpr int kHintShortPause = 1000;
constexpr int kHintHidePause = 5000;

class HintTimingStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* data) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return kHintPause;
        if (hint == SH_ToolTip_FallAsleepDelay)
            return kHintShortPause;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

const QColor kTitleBlue(0x1f, 0x3f, 0x8f);
const QColor kNavy(0x00, 0x00, 0x80);
const QColor kBlue(0x00, 0x00, 0xff);

QFrame* makePanel(QWidget* parent, const char* name, const QRect& geometry, QFrame::Shadow shadow = QFrame::Raised)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameStyle(QFrame::Panel | shadow);
    panel->setGeometry(geometry);
    return panel;
}

template <typename W>
W* named(W* widget, const char* name, const QRect& geometry)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    return named(new QLabel(caption, parent), name, geometry);
}

QCheckBox* makeCheck(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    return named(new QCheckBox(caption, parent), name, geometry);
}

void setTextColor(QWidget* w, const QColor& color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    w->setPalette(pal);
}

void setBold(QWidget* w)
{
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}
} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    QFont formFont(QStringLiteral("DejaVu Sans"));
    formFont.setPointSizeF(7.5);
    setFont(formFont);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(central);

    buildInfoGroup(central);
    buildZipGroup(central);
    buildExploPanel(central);
    buildRightColumn(central);
    buildHiddenHolders(central);
    buildMenu();

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(kStatusHeight);
    setStatusBar(StatusBar1);

    CloseTimer = new QTimer(this);
    CloseTimer->setObjectName(QStringLiteral("CloseTimer"));
    CloseTimer->setInterval(1000);

    arguments = QCoreApplication::arguments();
    setUpRun();
    setFixedSize(kNarrowWidth, kFormHeight);
    SplitIt1Split(kSplitStart);
}

TForm1::~TForm1() = default;

void TForm1::buildInfoGroup(QWidget* central)
{
    InfoProcessus = named(new QGroupBox(central), "InfoProcessus", QRect(4, 2, 392, 84));
    Lb3dRep = makeLabel(InfoProcessus, "Lb3dRep", QStringLiteral("- Datas path  : "), QRect(8, 14, 92, 16));
    Lb3dDest = makeLabel(InfoProcessus, "Lb3dDest", QStringLiteral("- Target file   : "), QRect(8, 32, 92, 16));
    for (QLabel* l : {Lb3dRep, Lb3dDest}) {
        setBold(l);
        setTextColor(l, kTitleBlue);
    }
    LbFileRep2Sav = named(new TFileLabel(InfoProcessus), "LbFileRep2Sav", QRect(100, 14, 284, 16));
    LbFileDest = named(new TFileLabel(InfoProcessus), "LbFileDest", QRect(100, 32, 284, 16));

    Panel1 = makePanel(InfoProcessus, "Panel1", QRect(6, 52, 380, 28), QFrame::Sunken);
    Bttn3dAbout = named(new THemisphereButton(QStringLiteral("i"), Panel1), "Bttn3dAbout", QRect(3, 2, 24, 24));
    setHint(Bttn3dAbout, QStringLiteral("About..."));
    LabelInfo = makeLabel(Panel1, "LabelInfo", QString(), QRect(30, 2, 320, 24));
    LabelInfo->setAlignment(Qt::AlignCenter);
    setBold(LabelInfo);
    Bttn3dPopMnu = named(new THemisphereButton(QStringLiteral("..."), Panel1), "Bttn3dPopMnu", QRect(353, 2, 24, 24));
    setHint(Bttn3dPopMnu, QStringLiteral("Options..."));
}

void TForm1::buildZipGroup(QWidget* central)
{
    const QRect area(4, 88, 392, 66);
    VisuZippage = named(new QGroupBox(QStringLiteral(" Zipped Files "), central), "VisuZippage", area);
    Image1 = named(new TImage(VisuZippage), "Image1", QRect(8, 18, 40, 40));
    LbFileBgZipd = named(new TFileLabel(VisuZippage), "LbFileBgZipd", QRect(54, 16, 330, 15));
    LbFileNbProcess = makeLabel(VisuZippage, "LbFileNbProcess", QStringLiteral("Wait..."), QRect(54, 32, 70, 14));
    ProgressBar1 = named(new QProgressBar(VisuZippage), "ProgressBar1", QRect(128, 33, 256, 12));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    Lb3dFinalInfos = makeLabel(VisuZippage, "Lb3dFinalInfos", QString(), QRect(54, 47, 330, 15));
    setBold(Lb3dFinalInfos);
    setTextColor(Lb3dFinalInfos, kNavy);
    memolog = named(new QPlainTextEdit(VisuZippage), "memolog", QRect(0, 0, 10, 10));
    memolog->setLineWrapMode(QPlainTextEdit::NoWrap);
    memolog->hide();

    ListBox3 = named(new QListWidget(central), "ListBox3", area);
    ListBox3->setFocusPolicy(Qt::NoFocus);
    ListBox3->hide();
}

void TForm1::buildExploPanel(QWidget* central)
{
    PnExplo = makePanel(central, "PnExplo", QRect(4, 158, 340, 28));
    BvlExplo = named(new QFrame(PnExplo), "BvlExplo", QRect(2, 3, 177, 22));
    BvlExplo->setFrameStyle(QFrame::Panel | QFrame::Raised);
    setHint(BvlExplo, QStringLiteral("| F12 key open explorer."));
    Lb3dExplo = named(new TDRLabel(QStringLiteral("Free space on "), PnExplo), "Lb3dExplo", QRect(2, 3, 177, 22));
    Lb3dExplo->setAlignment(Qt::AlignCenter);
    setBold(Lb3dExplo);
    Lb3dExplo->setBlink(kBlue, kNavy);
    setHint(Lb3dExplo, QStringLiteral("| F12 Key open explorer ( Archive check )."));
    Bttn3DDelComboPath = named(new THemisphereButton(QStringLiteral("-"), PnExplo), "Bttn3DDelComboPath", QRect(202, 6, 14, 16));
    setHint(Bttn3DDelComboPath, QStringLiteral("|Del history."));
    SplitIt1 = named(new TSplitIt(PnExplo), "SplitIt1", QRect(kSplitStart, 4, 1, 20));
    SplitIt1->setSplitDirection(TSplitIt::sdHorizontal);
    SplitIt1->setColor(kBlue);
    setHint(SplitIt1, QStringLiteral("| Adjust combo size for easy long directory creation."));
    ComboPath = named(new QComboBox(PnExplo), "ComboPath", QRect(217, 3, 113, 22));
    ComboPath->setEditable(true);
    ComboPath->setInsertPolicy(QComboBox::NoInsert);
    ComboPath->completer()->setCompletionMode(QCompleter::InlineCompletion);
    ComboPath->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    setHint(ComboPath, QStringLiteral("| Make Quickly a directory for your data. Press F12 to open with explorer. "));
    ComboPath->lineEdit()->installEventFilter(this);

    connect(SplitIt1, &TSplitIt::OnSplit, this, &TForm1::SplitIt1Split);
    connect(ComboPath->lineEdit(), &QLineEdit::textEdited, this, &TForm1::ComboPathChange);
    connect(ComboPath, &QComboBox::textActivated, this, &TForm1::ComboPathChange);
    connect(Bttn3DDelComboPath, &QPushButton::clicked, this, &TForm1::Bttn3DDelComboPathClick);
    connect(Lb3dExplo, &TDRLabel::clicked, this, &TForm1::Lb3dExploClick);

    BtQuitter3D = named(new THemisphereButton(QStringLiteral("ESC"), central), "BtQuitter3D", QRect(352, 155, 38, 38));
    BtQuitter3D->setFaceColor(QColor(0xb0, 0x30, 0x30));
    setHint(BtQuitter3D, QStringLiteral("|Quit with Esc key "));
}

void TForm1::buildRightColumn(QWidget* central)
{
    const int x = kColumnLeft + 4;
    const int w = kColumnWidth - 8;
    LbError = makeLabel(central, "LbError", QStringLiteral("Error (s) :"), QRect(x, 2, w, 14));
    ListBox1 = named(new QListWidget(central), "ListBox1", QRect(x, 16, w, 44));
    LbFileInUse = makeLabel(central, "LbFileInUse", QStringLiteral("File(s) currently in use : "), QRect(x, 62, w, 14));
    ListBox2 = named(new QListWidget(central), "ListBox2", QRect(x, 76, w, 32));
    for (QLabel* l : {LbError, LbFileInUse})
        setTextColor(l, QColor(0xa0, 0x10, 0x10));
    connect(ListBox1, &QListWidget::itemClicked, this, &TForm1::ListBox1Click);

    PlRequete = makePanel(central, "PlRequete", QRect(kColumnLeft, 4, kColumnWidth, 28));
    setHint(PlRequete, QStringLiteral("Define / Change a query."));
    Button3DRequete = named(new THemisphereButton(QStringLiteral("+/-"), PlRequete), "Button3DRequete", QRect(4, 2, 24, 24));
    Label3Requete = named(new TDRLabel(QStringLiteral("Queries"), PlRequete), "Label3Requete", QRect(34, 2, 118, 24));
    PlNotice = makePanel(central, "PlNotice", QRect(kColumnLeft, 36, kColumnWidth, 28));
    Label3DNotice = named(new TDRLabel(QStringLiteral("Help"), PlNotice), "Label3DNotice", QRect(6, 2, 118, 24));
    setHint(Label3DNotice, QStringLiteral("HELP File"));
    Button3DNotice = named(new THemisphereButton(QStringLiteral("?"), PlNotice), "Button3DNotice", QRect(130, 2, 24, 24));
    setHint(Button3DNotice, QStringLiteral("ShortCut keys"));
    for (TDRLabel* l : {Label3Requete, Label3DNotice}) {
        setBold(l);
        setTextColor(l, kTitleBlue);
        l->setAlignment(Qt::AlignCenter);
    }
    Image3 = named(new TImage(central), "Image3", QRect(kColumnLeft, 66, kColumnWidth, 42));
    for (QWidget* launcherOnly : {static_cast<QWidget*>(PlRequete), static_cast<QWidget*>(PlNotice),
                                  static_cast<QWidget*>(Image3)})
        launcherOnly->hide();

    Label1 = makeLabel(central, "Label1", QStringLiteral("Two copies, one peace of mind."), QRect(kColumnLeft + 2, 110, kColumnWidth - 4, 14));
    Label1->setAlignment(Qt::AlignCenter);
    QFont maxim = Label1->font();
    maxim.setItalic(true);
    Label1->setFont(maxim);
    setTextColor(Label1, QColor(0x55, 0x55, 0x55));

    PnFormat = makePanel(central, "PnFormat", QRect(kColumnLeft, 126, kColumnWidth, 25));
    setHint(PnFormat, QStringLiteral("Quick formatting of 1.44 Mo or Zip 100."));
    Bttn3DForDsk = named(new THemisphereButton(QStringLiteral("A:"), PnFormat), "Bttn3DForDsk", QRect(3, 1, 23, 23));
    setHint(Bttn3DForDsk, QStringLiteral("|Format 1.44 Mo floppy disk"));
    Lb3dFormat = named(new TDRLabel(QStringLiteral("<- Format ->"), PnFormat), "Lb3dFormat", QRect(28, 1, 102, 23));
    Lb3dFormat->setAlignment(Qt::AlignCenter);
    setBold(Lb3dFormat);
    setTextColor(Lb3dFormat, kTitleBlue);
    Bttn3dForZip = named(new THemisphereButton(QString(), PnFormat), "Bttn3dForZip", QRect(132, 1, 23, 23));
    setHint(Bttn3dForZip, QStringLiteral("|Format ZIP 100 Mo disk ( blank if undetected )"));

    CbAutomation = makeCheck(central, "CbAutomation", QStringLiteral("&Automatic launch "), QRect(x, 152, w, 15));
    setHint(CbAutomation, QStringLiteral("|ACTIVE / DESACTIVE temporaly automatic launch."));
    CbEject = makeCheck(central, "CbEject", QStringLiteral("Disk &ejection "), QRect(x, 167, w, 15));
    setHint(CbEject, QStringLiteral("|Medium ejection at the end of the archiving process."));
    CbAutoClose = makeCheck(central, "CbAutoClose", QStringLiteral("Auto close"), QRect(x, 182, w, 15));
    setHint(CbAutoClose, QStringLiteral("|Auto close of KELVARIS program."));
}

void TForm1::buildHiddenHolders(QWidget* central)
{
    const struct {
        QCheckBox** box;
        const char* name;
    } options[] = {{&CbPath, "CbPath"},           {&CbSubDir, "CbSubDir"},       {&CBDatePrefix, "CBDatePrefix"},
                   {&CBExe, "CBExe"},             {&CbUpdateZip, "CbUpdateZip"}, {&CBPassWord, "CBPassWord"},
                   {&JJMM, "JJMM"},               {&CbQuitOS, "CbQuitOS"},       {&CbSuccesMsg, "CbSuccesMsg"},
                   {&CbAutoRun, "CbAutoRun"},     {&CbAskFiles, "CbAskFiles"}};
    for (const auto& o : options) {
        *o.box = makeCheck(central, o.name, QLatin1String(o.name), QRect(0, 0, 80, 15));
        (*o.box)->hide();
    }
    GroupBox1 = named(new QGroupBox(central), "GroupBox1", QRect(0, 0, 200, 120));
    GroupBox1->hide();
    CbOk = makeCheck(GroupBox1, "CbOk", QStringLiteral("OK"), QRect(4, 4, 90, 15));
    CbOkEsc = makeCheck(GroupBox1, "CbOkEsc", QStringLiteral("OK / Cancel"), QRect(4, 20, 90, 15));
    CbYesNo = makeCheck(GroupBox1, "CbYesNo", QStringLiteral("Yes / No"), QRect(4, 36, 90, 15));
    CbSFXMsg = makeCheck(GroupBox1, "CbSFXMsg", QStringLiteral("Message"), QRect(4, 52, 90, 15));
    EdMsgSfx = named(new QLineEdit(GroupBox1), "EdMsgSfx", QRect(100, 4, 90, 18));
    edTypeboiteInt = named(new QLineEdit(GroupBox1), "edTypeboiteInt", QRect(100, 24, 90, 18));
    Image2 = named(new TImage(GroupBox1), "Image2", QRect(100, 50, 32, 32));
    connect(edTypeboiteInt, &QLineEdit::textChanged, this, &TForm1::edTypeboiteIntChange);
}

void TForm1::buildMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto item = [this](QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut = {}) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);  // shortcuts work while the menu is closed
        return a;
    };
    Editerlefichierinidesparamtrages1 = item(PopupMenu1, "Editerlefichierinidesparamtrages1",
                                             QStringLiteral("Define / Delete / Modify Queries."), QKeySequence(QStringLiteral("Ctrl+R")));
    Voirleprocessusdesauvegarde1 = item(PopupMenu1, "Voirleprocessusdesauvegarde1", QStringLiteral("&Show Data Saving process"),
                                        QKeySequence(QStringLiteral("Ctrl+S")));
    DskTurn = item(PopupMenu1, "DskTurn", QStringLiteral("Rotating Floppy Disk Set"), QKeySequence(QStringLiteral("Ctrl+J")));
    PswTime = item(PopupMenu1, "PswTime", QStringLiteral("&Permanent Zip Password / AutoClose"), QKeySequence(QStringLiteral("Ctrl+P")));
    admini = item(PopupMenu1, "admini", QStringLiteral("Personalization / Limitation(s)"), QKeySequence(QStringLiteral("Ctrl+A")));
    LOG = PopupMenu1->addMenu(QStringLiteral("LOG file report"));
    LOG->setObjectName(QStringLiteral("LOG"));
    LOG->menuAction()->setObjectName(QStringLiteral("LOGItem"));
    SaveLog = item(LOG, "SaveLog", QStringLiteral("Save main events"));
    DelLog = item(LOG, "DelLog", QStringLiteral("Reset LOG file"));
    ViewLog = item(LOG, "ViewLog", QStringLiteral("Show LOG file"), QKeySequence(QStringLiteral("Ctrl+L")));
    Gif = item(PopupMenu1, "Gif", QStringLiteral("Show &ZIP animations."));
    AffichageHint = item(PopupMenu1, "AffichageHint", QStringLiteral("Show Hints."));
    about = item(PopupMenu1, "about", QStringLiteral("About..."));
    for (QAction* toggle : {Voirleprocessusdesauvegarde1, DskTurn, SaveLog, Gif, AffichageHint})
        toggle->setCheckable(true);
    AffichageHint->setChecked(true);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });
}

// ---- start-up and layout ----

void TForm1::FormCreate()
{
    setFormWidth(kNarrowWidth);
    setWindowTitle(QStringLiteral("Daily Data Saving and compression tool."));
    m_centreOnShow = true;
    if (!dynamic_cast<HintTimingStyle*>(QApplication::style()))
        QApplication::setStyle(new HintTimingStyle(QStyleFactory::create(QApplication::style()->name())));
    qApp->installEventFilter(this);

    const MainUnit& unit = mainUnit();
    if (!unit.logPath.isEmpty())
        setLogLines(backup::loadLogFile(unit.logPath));
    if (!unit.workDirectory.isEmpty()) {
        const platform::FindResult leftovers = platform::findFiles(unit.workDirectory + QStringLiteral("ZipTmp*.*"));
        for (const platform::FileEntry& e : leftovers.entries)
            if (!(e.attributes & platform::attr::Directory))
                platform::removeFile(unit.workDirectory + e.name);
    }
    if (!unit.iniPath.isEmpty())
        kvr::LoadCombo(ComboPath, unit.iniPath, settings::history::HistoryNOParmDir);
    if (ComboPath->count() < 2)
        kvr::FileComboWithDrives(ComboPath);
    ComboPathChange();
}

bool TForm1::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        ShowLongHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TForm1::ShowLongHint(const QString& hint)
{
    StatusBar1->showMessage(GetLongHint(hint));
}

void TForm1::ShowLauncherLayout()
{
    setFormWidth(PlRequete->x() + PlRequete->width() + 15);
    for (QWidget* w : {static_cast<QWidget*>(ListBox1), static_cast<QWidget*>(ListBox2), static_cast<QWidget*>(LbError),
                       static_cast<QWidget*>(LbFileInUse), static_cast<QWidget*>(VisuZippage)})
        w->hide();
    for (QWidget* w : {static_cast<QWidget*>(ListBox3), static_cast<QWidget*>(PlNotice), static_cast<QWidget*>(PlRequete),
                       static_cast<QWidget*>(Image3)})
        w->show();
    LbFileRep2Sav->setFileName(QStringLiteral("C:\\MyPreciousFiles\\*.*"));
    LbFileDest->setFileName(QStringLiteral("A Zip or Exe archive file"));
    if (Image3->pixmap().isNull())
        LoadCustomIcon(QString(), 3, Image3);
}

void TForm1::setFormWidth(int width)
{
    setFixedSize(width, kFormHeight);
}

int TForm1::narrowWidth() const { return PnFormat->x(); }
int TForm1::wideWidth() const { return PnFormat->x() + PnFormat->width() + 15; }

void TForm1::WidenForm() { setFormWidth(wideWidth()); }

void TForm1::LargeForm()
{
    setFormWidth(width() > narrowWidth() ? narrowWidth() : wideWidth());
}

// ---- path field ----

bool TForm1::ComboPathAcceptsChar(QChar c)
{
    static const QString signs = QStringLiteral(" !#$&*-:\\_~@");
    return c == u'\b' || c == u'\r' || signs.contains(c) || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')
        || (c >= u'a' && c <= u'z');
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (commandEvent(watched, event))
        return true;
    // A user at the desk keeps the window open: the countdown starts again.
    if (event->type() == QEvent::MouseMove && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this)
        mainUnit().autoCloseCounter = 0;
    if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() == this && !widget->toolTip().isEmpty()) {
            const auto* help = static_cast<QHelpEvent*>(event);
            QToolTip::showText(help->globalPos(), widget->toolTip(), widget, QRect(), kHintHidePause);
            return true;
        }
    }
    if (watched == ComboPath->lineEdit()) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                comboPathEnter();
                return true;
            }
            const QString text = key->text();
            if (!text.isEmpty() && !ComboPathAcceptsChar(text.at(0)))
                return true;
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            ComboPathDblClick(static_cast<QMouseEvent*>(event)->modifiers() & Qt::ControlModifier);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::comboPathEnter()
{
    if (!perms.n)
        return;
    if (!ComboPath->currentText().endsWith(u'\\'))
        ComboPath->setEditText(ComboPath->currentText() + u'\\');
    CreerRepertoire();
    kvr::AddNewComboItem(ComboPath);
    UpdateLbExplo();
}

void TForm1::ComboPathChange()
{
    QString text = ComboPath->currentText();
    if (text.isEmpty())
        text = QStringLiteral("C:\\");
    if (text.contains(QStringLiteral(":\\")) && text.size() < 4)
        ComboPath->lineEdit()->setCursorPosition(int(ComboPath->currentText().size()));
    queryJob->run.destination = text.endsWith(u'\\') ? text : text + u'\\';
    UpdateLbExplo();
}

void TForm1::ComboPathDblClick(bool ctrlHeld)
{
    if (ctrlHeld)
        kvr::FileComboWithDrives(ComboPath);
}

void TForm1::Bttn3DDelComboPathClick()
{
    if (!perms.d) {
        setHint(Bttn3DDelComboPath, kFeatureDeactivated);
        return;
    }
    kvr::FileComboWithDrives(ComboPath);
}

void TForm1::SplitIt1Split(int newPos)
{
    Lb3dExplo->resize(newPos - 20, Lb3dExplo->height());
    BvlExplo->resize(Lb3dExplo->width(), BvlExplo->height());
    ComboPath->move(newPos + 20, ComboPath->y());
    Bttn3DDelComboPath->move(ComboPath->x() - 15, Bttn3DDelComboPath->y());
    SplitIt1->move(newPos, SplitIt1->y());
    ComboPath->resize(PnExplo->width() - Lb3dExplo->width() - 50, ComboPath->height());
    if (platform::TIniFile* ini = mainUnit().ini.get())
        settings::write(*ini, settings::general::mainprog::split, newPos);
}

void TForm1::UpdateLbExplo()
{
    const QString t = ComboPath->currentText();
    qint64 freeBytes = -1;
    if (!t.isEmpty()) {
        const int drive = t.at(0).unicode() - 64;
        if (drive >= 1 && drive <= 26)
            freeBytes = platform::drives().freeBytes(t.at(0));
    }
    const QString figure = freeBytes >= 0
        ? QStringLiteral("( ") + QString::number(std::llround(double(freeBytes) / 1048576.0)) + QStringLiteral(" Mo )")
        : QString();
    if (t.size() > 1)
        Lb3dExplo->setText(QStringLiteral("Free space on ") + t.left(3) + u' ' + figure);
    if (t.size() > 4)
        Lb3dExplo->setText(QStringLiteral("Occupy (") + kvr::getkb(kvr::TailleRepertoire(t, QStringLiteral("*.*")))
                           + u')');
    setHint(Lb3dExplo, Lb3dExplo->text());
}

void TForm1::Lb3dExploClick() { OpenExplorer(true); }

void TForm1::OpenExplorer(bool withLog)
{
    if (!perms.e) {
        setHint(Lb3dExplo, kFeatureDeactivated);
        return;
    }
    const QString path = ComboPath->currentText();
    CreerRepertoire();
    if (WinExecAndWait32)
        WinExecAndWait32(QStringLiteral("explorer.exe /e,/idlist,/root,") + path, platform::sw::Maximize, false);
    if (withLog)
        Log(QStringLiteral("-Open explorer : ") + path);
}

void TForm1::formatDone(int result)
{
    Log(result == 0 ? QStringLiteral("-Format a disk ---> OK ") : QStringLiteral("-Format a disk ---> ERRORS !"));
}

void TForm1::Bttn3DForDskClick()
{
    if (!perms.f) {
        setHint(Bttn3DForDsk, kFeatureDeactivated);
        return;
    }
    formatDone(FormatDisk ? FormatDisk(QStringLiteral("kelvaris.exe"), QChar(u'A')) : -1);
    ComboPath->setEditText(QStringLiteral("A:\\"));
    UpdateLbExplo();
}

void TForm1::Bttn3dForZipClick()
{
    if (!perms.f) {
        setHint(Bttn3dForZip, kFeatureDeactivated);
        return;
    }
    const QChar letter = FindZip100Drive ? FindZip100Drive() : QChar(u' ');
    formatDone(FormatDisk ? FormatDisk(QStringLiteral("kelvaris.exe"), letter) : -1);
    if (letter != u' ')
        ComboPath->setEditText(QString(letter) + QStringLiteral(":\\"));
    UpdateLbExplo();
}

void TForm1::CreerRepertoire()
{
    const QString path = ComboPath->currentText();
    if (!perms.n) {
        setHint(ComboPath, kFeatureDeactivated);
        return;
    }
    if (platform::directoryExists(path) || path.size() < 4)
        return;
    if (ask(QStringLiteral("[ ") + path + QStringLiteral(" ] ") + QStringLiteral("Create this directory ?"),
            platform::MsgType::Warning, platform::MsgButtons::YesNo)
        == platform::MsgResult::No)
        return;
    const QString stamp = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    const bool made = platform::forceDirectories(path);
    Log(stamp + QStringLiteral(" Create new dir : ") + path + (made ? QStringLiteral(" ---> OK ") : QStringLiteral(" ---> ERRORS !")));
}

// ---- job display ----

QPoint TForm1::PutMouseOnControl(QWidget* control)
{
    // The control's position counts as a point of this window's client area, whatever its parent.
    const QPoint local(int(control->x() + control->width() * 0.5), int(control->y() + control->height() * 0.5));
    const QPoint global = mapToGlobal(local);
    QCursor::setPos(global);
    return global;
}

void TForm1::GifImageShow(const QString& fileName, bool animate)
{
    const QString path = QDir(platform::programFolder()).filePath(QString(fileName).replace(u'\\', u'/'));
    if (!Gif->isChecked())
        return;
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return;
    f.close();
    gifAnimate = animate;
    Image1->loadPicture(path, animate);
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    // Centred on the screen when first shown, in the width the start-up chose.
    if (m_centreOnShow) {
        m_centreOnShow = false;
        if (const QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    FormShow();
}

void TForm1::FormShow()
{
    if (job.iconIndex == QStringLiteral("9999"))
        job.iconIndex = queryJob->run.options.sfx ? QStringLiteral("1") : QStringLiteral("0");
    bool isNumber = false;
    const int index = job.iconIndex.toInt(&isNumber);
    LoadCustomIcon(job.iconFile, isNumber ? index : 0, Image2);
}

void TForm1::edTypeboiteIntChange()
{
    bool isNumber = false;
    const int kind = edTypeboiteInt->text().toInt(&isNumber);
    if (!isNumber || kind < 1 || kind > 3)
        return;
    CbOk->setChecked(kind == 1);
    CbOkEsc->setChecked(kind == 2);
    CbYesNo->setChecked(kind == 3);
}

void TForm1::ListBox1Click()
{
    const QListWidgetItem* selected = ListBox1->currentItem();
    if (!selected || !selected->isSelected())
        return;
    const QString line = selected->text();
    if (classifyArgument(firstArgument(), arguments.size() > 1) == Dispatch::QueryFile) {
        job.patchExeKvr = line;
        const platform::MsgResult answer =
            ask(line + QStringLiteral("\rAbove path selected. \r\rOk to continue, Esc to change."),
                platform::MsgType::Information, platform::MsgButtons::OkCancel);
        mainUnit().applicationFolderChosen = answer == platform::MsgResult::Ok;
    } else {
        ask(line, platform::MsgType::Information, platform::MsgButtons::Ok);
    }
}

void TForm1::Log(const QString& line)
{
    // A text beginning with CR LF gives an empty line, then the text.
    // The view cannot tell an empty log from one empty line: the flag does.
    for (const QString& part : line.split(QStringLiteral("\r\n"))) {
        if (!m_logStarted)
            memolog->setPlainText(part);
        else if (memolog->document()->isEmpty())  // one empty line, which appending would reuse
            memolog->setPlainText(u'\n' + part);
        else
            memolog->appendPlainText(part);
        m_logStarted = true;
    }
}

void TForm1::setLogLines(const QStringList& lines)
{
    memolog->setPlainText(lines.join(u'\n'));
    m_logStarted = !lines.isEmpty();
}

QStringList TForm1::logLines() const
{
    if (!m_logStarted)
        return {};
    return memolog->toPlainText().split(u'\n');
}

platform::MsgResult TForm1::ask(const QString& text, platform::MsgType type, platform::MsgButtons buttons)
{
    return askUser ? askUser(text, type, buttons) : platform::MsgResult::Cancel;
}

QString TForm1::firstArgument() const
{
    return arguments.size() > 1 ? arguments.at(1) : QString();
}

} // namespace kvr::mainprog
