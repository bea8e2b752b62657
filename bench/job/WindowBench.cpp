// job_window_bench: the main window (TForm1, offscreen, in this process) running a whole job on a
// tree of many small files, watched as a user would: how long the window went without answering
// (the longest pause of its event loop, per phase of the job), whether the count of files shown
// moves, and how long Esc, pressed at a few moments of the job, takes to bring up the quit
// question. Each question is answered No, so the job goes on to its end.
//
//   build/bench/job_window_bench [--work /tmp/kvr-job-bench] [--files 200000] [--level 1]
//
// The tree is job_bench's small-<files>, made in <work>/trees when missing. Esc is sent by
// another thread, as a key press reaches a window from outside, once the window has shown the
// phase: the file search, a quarter and three quarters of the files added, the end of the add
// (the archive's directory being written) and the copy to the destination.
#include "bench/job/SmallTree.h"
#include "bench/support/ProgramMachine.h"
#include "main/MainUnit.h"
#include "main/ProgramServices.h"
#include "main/Unit1.h"

#include "platform/Process.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputDevice>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using kvr::mainprog::TForm1;

enum Phase { Starting, Searching, Adding, Closing, AfterZip, Copying, Ending, PhaseCount };
const char* const kPhaseNames[PhaseCount] = {"start", "file search", "add", "directory write", "after the zip", "copy", "end"};

// What the window shows, read on its own thread at every turn of its event loop.
struct Watch {
    QElapsedTimer clock;
    std::atomic<int> phase{Starting};
    std::atomic<int> done{0};
    std::atomic<int> toDo{0};
    std::atomic<bool> finished{false};

    qint64 firstSeen[PhaseCount];
    qint64 longestPause[PhaseCount] = {};  // by the phase the pause ended in
    qint64 lastTurn = -1;
    qint64 longestStill = 0;  // the longest time the count stood still while files were added
    qint64 countChanged = -1;
    int countsShown = 0;
    QString lastCount;

    Watch()
    {
        std::fill(std::begin(firstSeen), std::end(firstSeen), qint64(-1));
        clock.start();
    }

    static Phase phaseOf(const TForm1& form, int done, int toDo)
    {
        const QString info = form.LabelInfo->text();
        if (info.startsWith(QStringLiteral("Copying on medium")))
            return Copying;
        if (info.startsWith(QStringLiteral("End of Compression")))
            return AfterZip;
        if (info.startsWith(QStringLiteral("Compression / Update"))) {
            if (form.LbFileNbProcess->isHidden() || toDo == 0)
                return Searching;
            return done < toDo ? Adding : Closing;
        }
        return form.windowTitle().startsWith(QStringLiteral("Data saving")) ? Ending : Starting;
    }

    void turn(const TForm1& form)
    {
        const qint64 now = clock.elapsed();
        const QString count = form.LbFileNbProcess->text();
        const qsizetype slash = count.indexOf(u'/');
        const int d = slash > 0 ? count.left(slash).toInt() : 0;
        const int t = slash > 0 ? count.mid(slash + 1).toInt() : 0;
        const Phase p = phaseOf(form, d, t);
        // A phase that goes back (the copy's text after the add) keeps the later one.
        if (p > phase.load()) {
            phase = p;
            countChanged = now;  // the count's pauses are measured within the add
        }
        done = d;
        toDo = t;
        if (firstSeen[p] < 0)
            firstSeen[p] = now;
        if (lastTurn >= 0)
            longestPause[p] = std::max(longestPause[p], now - lastTurn);
        lastTurn = now;
        if (count != lastCount && !count.isEmpty()) {
            if (p == Adding && countChanged >= 0)
                longestStill = std::max(longestStill, now - countChanged);
            countChanged = now;
            lastCount = count;
            ++countsShown;
        }
    }
};

struct Escape {
    const char* when;
    std::function<bool(const Watch&)> due;
    qint64 sent = -1;
    int sentInPhase = Starting;
    qint64 asked = -1;
    QString question;
};

// Notes the questions as their boxes come up.
class QuestionWatch : public QObject {
public:
    QuestionWatch(Watch& watch, std::vector<Escape>& escapes, std::mutex& lock) : m_watch(watch), m_escapes(escapes), m_lock(lock) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                const qint64 now = m_watch.clock.elapsed();
                const std::lock_guard<std::mutex> held(m_lock);
                for (Escape& e : m_escapes)
                    if (e.sent >= 0 && e.asked < 0) {
                        e.asked = now;
                        e.question = box->text();
                        break;
                    }
            }
        return false;
    }

private:
    Watch& m_watch;
    std::vector<Escape>& m_escapes;
    std::mutex& m_lock;
};

} // namespace

int main(int argc, char** argv)
{
    QString work = QStringLiteral("/tmp/kvr-job-bench");
    int files = 200000;
    int level = 1;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (a == QStringLiteral("--work") && hasValue) {
            work = QString::fromLocal8Bit(argv[++i]);
        } else if (a == QStringLiteral("--files") && hasValue) {
            files = QString::fromLocal8Bit(argv[++i]).toInt();
        } else if (a == QStringLiteral("--level") && hasValue) {
            level = QString::fromLocal8Bit(argv[++i]).toInt();
        } else {
            std::fprintf(stderr, "usage: job_window_bench [--work DIR] [--files N] [--level L]\n");
            return 2;
        }
    }
    work = QDir(work).absolutePath();
    if (kvr::bench::smallTree(work + QStringLiteral("/trees"), files).isEmpty()) {
        std::fprintf(stderr, "could not write the tree small-%d\n", files);
        return 1;
    }

    // The program's own machine, as job_bench gives the process it starts.
    const QString bin = QDir::cleanPath(QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() + QStringLiteral("/../bin"));
    const kvr::bench::ProgramMachine machine = kvr::bench::makeProgramMachine(work + QStringLiteral("/window-machine"), bin,
                                                                              QStringLiteral("[C]\npath=%1\ntype=fixed\n").arg(work));
    const QString out = work + QStringLiteral("/OUT-WINDOW");
    QDir(out).removeRecursively();
    kvr::bench::writeProgramSettings(machine, QStringLiteral("[1]\r\ndata=C:\\trees\\small-%1\r\narch=Window\r\ndest=C:\\OUT-WINDOW\\\r\n"
                                                             "level=%2\r\nupdate=0\r\nautoclose=1\r\neject=0\r\nmaxfile=5\r\n")
                                                  .arg(files)
                                                  .arg(level));
    for (const QString& key : machine.env.keys())
        if (key.startsWith(QStringLiteral("KVR_")) || key.startsWith(QStringLiteral("XDG_")) || key == QStringLiteral("QT_QPA_PLATFORM"))
            qputenv(qPrintable(key), machine.env.value(key).toLocal8Bit());
    qputenv("KVR_PROGRAM_DIR", QFile::encodeName(machine.program));
    // The tree page-cached, as a second backup of the same files finds it.
    QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("find '%1/trees/small-%2' -type f -print0 | xargs -0 cat > /dev/null").arg(work).arg(files)});

    kvr::platform::nameTheZoneFileOnce();
    return kvr::platform::runProgram(argc, argv, [&] {
        using namespace kvr;
        platform::Application* app = platform::Application::instance();
        app->setTitle(QStringLiteral("KELVARIS"));
        mainprog::initialiseMainUnit();
        TForm1 form;
        mainprog::connectProgramServices(form);
        app->setMainForm(&form);
        form.arguments = {QStringLiteral("kelvaris"), QStringLiteral("1")};

        Watch watch;
        std::mutex lock;
        std::vector<Escape> escapes;
        const auto share = [](const Watch& w, double part) { return w.phase == Adding && w.toDo > 0 && w.done >= w.toDo * part; };
        escapes.push_back({"file search", [](const Watch& w) { return w.phase == Searching; }});
        escapes.push_back({"a quarter added", [&](const Watch& w) { return share(w, 0.25); }});
        escapes.push_back({"3/4 added", [&](const Watch& w) { return share(w, 0.75); }});
        escapes.push_back({"directory write", [](const Watch& w) { return w.phase == Closing; }});
        escapes.push_back({"copy", [](const Watch& w) { return w.phase == Copying; }});
        QStringList answers;
        for (size_t i = 0; i < escapes.size(); ++i)
            answers << QStringLiteral("no");
        platform::Dialogs::pushAnswers(answers);

        QuestionWatch questions(watch, escapes, lock);
        qApp->installEventFilter(&questions);
        QTimer turns;
        turns.setTimerType(Qt::PreciseTimer);
        QObject::connect(&turns, &QTimer::timeout, [&] { watch.turn(form); });
        turns.start(2);

        // A key event names its keyboard, which is made on first use: here, not on the other thread.
        QInputDevice::primaryKeyboard();
        std::thread presser([&] {
            size_t next = 0;
            while (!watch.finished && next < escapes.size()) {
                Escape& e = escapes[next];
                if (!e.due(watch)) {
                    // A phase already gone is passed over.
                    const bool gone = (next == 0 && watch.phase > Searching) || (next >= 1 && next <= 2 && watch.phase > Adding)
                                      || (next == 3 && watch.phase > Closing);
                    if (gone)
                        ++next;
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                    continue;
                }
                {
                    const std::lock_guard<std::mutex> held(lock);
                    e.sent = watch.clock.elapsed();
                    e.sentInPhase = watch.phase;
                }
                QCoreApplication::postEvent(&form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                ++next;
            }
        });

        const bool started = form.StartUp();
        watch.turn(form);
        watch.finished = true;
        presser.join();
        turns.stop();
        const qint64 total = watch.clock.elapsed();

        std::printf("job_window_bench: %d files, level %d\n", files, level);
        QFile loadavg(QStringLiteral("/proc/loadavg"));
        if (loadavg.open(QIODevice::ReadOnly))
            std::printf("  load average %s", loadavg.readAll().constData());
        std::printf("  job %s in %.2f s; window: %s, count shown %d times, last \"%s\"\n", started ? "ran" : "did not start",
                    double(total) / 1000, qPrintable(form.LabelInfo->text()), watch.countsShown, qPrintable(watch.lastCount));
        std::printf("  %-16s %10s %18s\n", "phase", "from (s)", "longest pause (ms)");
        for (int p = 0; p < PhaseCount; ++p)
            if (watch.firstSeen[p] >= 0)
                std::printf("  %-16s %10.2f %18lld\n", kPhaseNames[p], double(watch.firstSeen[p]) / 1000, watch.longestPause[p]);
        std::printf("  longest time the count stood still while files were added: %lld ms\n", watch.longestStill);
        std::printf("  Esc pressed at              phase seen         quit question after\n");
        for (const Escape& e : escapes) {
            if (e.sent < 0)
                std::printf("  %-27s (phase not seen)\n", e.when);
            else if (e.asked < 0)
                std::printf("  %-27s %-18s NOT ASKED\n", e.when, kPhaseNames[e.sentInPhase]);
            else
                std::printf("  %-27s %-18s %6lld ms%s\n", e.when, kPhaseNames[e.sentInPhase], e.asked - e.sent,
                            e.question == QStringLiteral("Cancel this compression process ?") ? "" : qPrintable(QStringLiteral("  (asked: ") + e.question + u')'));
        }
        const QStringList left = platform::Dialogs::pendingAnswers();
        if (!left.isEmpty())
            std::printf("  answers left over: %lld\n", qsizetype(left.size()));
        std::fflush(stdout);
        return 0;
    });
}
