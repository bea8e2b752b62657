#include "package/scheduler/KvrRUNForm1.h"

#include "ui_KvrRUNForm1.h"

#include "package/Clock.h"
#include "package/FonctionsChaine.h"
#include "package/FonctionsUtiles.h"
#include "package/LancerDesExe.h"
#include "package/schedule/ScheduleString.h"
#include "package/schedule/Unit33.h"
#include "package/settings/General.h"
#include "package/settings/Sections.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/gui/Application.h"
#include "platform/gui/WindowCaptions.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>

#include <cstdio>

namespace kvr::scheduler {

using namespace kvr::platform;
using schedule::charAt;

namespace {

const QString kCaption = QStringLiteral("KVR_RUN");
constexpr int kChecksEvery = 15;          // ticks of Timer1
constexpr int kMemoLimit = 50000;         // characters kept in the launch log
constexpr int kTargetLength = 160;
constexpr int kShownTail = 166;           // characters of an entry shown from position 35 on

// A query number, or a query file that exists; a double quote could not be passed as one
// argument.
QString targetProblem(const QString& target)
{
    if (target.isEmpty())
        return QStringLiteral("no query number or query file");
    if (target.contains(u'"'))
        return QStringLiteral("a double quote in its target");
    bool number = true;
    for (QChar c : target)
        number = number && c >= u'0' && c <= u'9';
    if (number || fileExists(target))
        return {};
    return QStringLiteral("\"%1\" is neither a query number nor an existing query file").arg(target);
}

QString productIni() { return CheminProg() + QLatin1String(settings::ProductIniName); }

} // namespace

QString dateText(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return QStringLiteral("01/01/96");
    const QString date = dateTime.date().toString(QStringLiteral("MM/dd/yy"));
    if (dateTime.time() == QTime(0, 0))
        return date;
    return date + u' ' + dateTime.time().toString(QStringLiteral("HH:mm:ss"));
}

TKvrRUNForm1::TKvrRUNForm1(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TKvrRUNForm1>()), Timer1(new Timer(this, clockInterval(1000)))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTag(kChecksEvery);
    connect(Timer1, &Timer::timeout, this, &TKvrRUNForm1::Timer1Timer);
    auto* openIni = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F11), this);
    connect(openIni, &QShortcut::activated, this, &TKvrRUNForm1::FormKeyDown);
    // The end of the session ends the scheduler.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [] { Application::instance()->terminate(); });
    launch = [](const QString& commandLine, int showMode, bool wait) {
        return kvr::WinExecAndWait32(commandLine, showMode, wait);
    };

    namespace general = settings::general::scheduler;
    const TIniFile ini(productIni());
    if (!settings::read(ini, general::automate)) {
        Application::instance()->terminate();
    } else {
        // A scheduler started earlier gives way, so no entry is started twice and the
        // schedules read now are the ones that count.
        for (const WindowRef& running : WindowCaptions::findWindows(kCaption))
            if (running.pid != QCoreApplication::applicationPid())
                WindowCaptions::requestClose(running);
    }
    btstrun = settings::read(ini, general::tstrun);
    if (btstrun)
        show();

    for (const char* section : {settings::runservice::RunService, settings::runservice::RunServiceKvr})
        for (const QString& line : ini.ReadSectionValues(QLatin1String(section)))
            m_entries.append(NDroite(QStringLiteral("="), line, 1));
    ui->ListBox1->addItems(m_entries);

    charge_oto_mat();
    Timer1->setEnabled(true);
}

TKvrRUNForm1::~TKvrRUNForm1() = default;

void TKvrRUNForm1::charge_oto_mat()
{
    ui->ListBox2->clear();
    m_table.load(m_entries, Now());
    for (int i = 0; i < m_table.size(); ++i) {
        const QString& entry = m_entries.at(i);
        if (m_table.skipReason(i).isEmpty()) {
            const QString problem = targetProblem(entry.mid(schedule::pos::Target - 1, kTargetLength));
            if (!problem.isEmpty())
                m_table.skip(i, problem);
        }
        // An inactive entry never starts anyway; only the others are worth a word.
        if (!m_table.skipReason(i).isEmpty() && charAt(entry, schedule::pos::Activation) == u'A')
            log(QStringLiteral("Entry %1 skipped, %2: %3").arg(i + 1).arg(m_table.skipReason(i), entry));
        ui->Label2->setText(QStringLiteral("Prochaine, calcul au chargement : ") + dateText(m_table.next(i)));
        ui->ListBox2->addItem(entryLine(i));
    }
    showNextRuns();
}

void TKvrRUNForm1::Timer1Timer()
{
    Timer1->setTag(Timer1->tag() - 1);
    if (Timer1->tag() > 0)
        return;
    Timer1->setEnabled(false);
    Timer1->setTag(kChecksEvery);
    check();
    Timer1->setEnabled(true);
}

void TKvrRUNForm1::check()
{
    ui->Label4->setText(QStringLiteral("Now : ") + dateText(schedule::wallClock(Now())));
    for (int i = 0; i < m_table.size(); ++i) {
        // Now is read again for each entry: a started program waited for takes its time.
        const QDateTime now = Now();
        if (!m_table.isDue(i, now))
            continue;
        const bool waited = LanceCommande(dateText(m_table.next(i)), m_entries.at(i));
        // The next run counts from the time this one was found due, so that a suspend from here
        // on leaves the runs it misses due at the next check, which starts one of them; read
        // after the start, a clock moved on by a suspend would skip them all. Only the runs that
        // fell due while a started program was waited for are passed over.
        m_table.advance(i, waited ? Now() : now);
        const QDateTime next = m_table.next(i);
        ui->Label3->setText((next.isValid() ? QStringLiteral("suivante : ") : QStringLiteral("DATE OVER : "))
                            + dateText(next));
        ui->ListBox2->item(i)->setText(entryLine(i));
    }
    showNextRuns();
}

bool TKvrRUNForm1::LanceCommande(const QString& dateText, const QString& entry)
{
    if (charAt(entry, schedule::pos::Activation) != u'A')
        return false;
    const QString commandLine = u'"' + CheminProg() + QStringLiteral("kelvaris.exe\" \"")
                                + entry.mid(schedule::pos::Target - 1, kTargetLength) + u'"';
    if (ui->Memo1->document()->characterCount() > kMemoLimit)
        ui->Memo1->clear();
    const QChar show = charAt(entry, schedule::pos::ShowLetter);
    const int showMode = show == u'I' ? kShowHidden : show == u'R' ? kShowMinimized : kShowNormal;
    const bool wait = charAt(entry, schedule::pos::WaitLetter) == u'W';

    if (btstrun) {
        log(dateText + u' ' + commandLine + QStringLiteral(" Ok"));
        ui->Label1->setText(QStringLiteral("Pas de lancement simple affichage : "));
        return false;
    }
    if (launch(commandLine, showMode, wait) != 0)
        log(QStringLiteral("----------- ") + dateText + u' ' + commandLine + QStringLiteral(" WARNING ERROR!----------"));
    else
        log(dateText + u' ' + commandLine + QStringLiteral(" Ok"));
    return wait;
}

void TKvrRUNForm1::FormKeyDown() { launch(productIni(), kShowNormal, false); }

void TKvrRUNForm1::log(const QString& line)
{
    ui->Memo1->appendPlainText(line);
    // The window is hidden but for the test mode: its log also goes where a background
    // program's output goes.
    std::fprintf(stderr, "%s\n", qPrintable(line));
}

QString TKvrRUNForm1::entryLine(int i) const
{
    return dateText(m_table.next(i)) + QStringLiteral("%1").arg(i + 1, 4) + m_entries.at(i).mid(34, kShownTail);
}

void TKvrRUNForm1::showNextRuns()
{
    ui->ListBox4->clear();
    for (int i = 0; i < ui->ListBox2->count(); ++i)
        ui->ListBox4->addItem(ui->ListBox2->item(i)->text());
    ui->ListBox4->sortItems();
    if (ui->ListBox1->count() > 0)
        ui->ListBox1->setCurrentRow(0);
}

} // namespace kvr::scheduler
