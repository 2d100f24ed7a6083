// The program's side of a page's trial: starts the trial program, gives it
// the page and its pictures, and waits for its answer with the run's stop
// and time-out heard. What the two say to each other (HtmlPageTrialTalk.h)
// goes on the trial's standard input and output.

#include "documentviewer/HtmlPageTrial.h"

#include "documentviewer/HtmlPageTrialTalk.h"

#include "core/RunCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>

namespace documentviewer {

namespace {

// A trial with no run around it (no time limit to share) has the half of a
// layout's 30 seconds that a run's trial has at its start.
constexpr qint64 kTrialMs = 15000;
// How often the program looks at the trial, its run's stop and time-out.
constexpr int kLookMs = 10;
// The memory a trial may hold: what the heaviest pages an agent prints take
// (a price list of 2 500 rows, 900 KB of text) several times over.
constexpr qint64 kTrialMemoryBytes = qint64(1) << 30;
// The address space of a trial besides the memory it holds: Qt's libraries,
// fonts and threads mapped (the sanitizer build, whose checker maps
// terabytes, has no such bound: the memory held is watched alone).
constexpr qint64 kTrialMappedBytes = qint64(512) << 20;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceBound = false;
#else
constexpr bool kAddressSpaceBound = true;
#endif
// The longest line a trial may say: the address of a picture.
constexpr qsizetype kMaxLine = 64 * 1024;

std::function<void(qint64)>& startedHook() {
    static std::function<void(qint64)> hook;
    return hook;
}

qint64& memoryLimit() {
    static qint64 limit = 0;
    return limit;
}

// The trial program: beside the program (the program's folder, as built
// and as installed); the tests' and benchmarks' programs, built elsewhere,
// find it where this build made it.
QString trialProgram() {
    const QString beside =
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kHtmlTrialProgramName);
    if (QFileInfo(beside).isExecutable()) return beside;
    return QStringLiteral(ZELT_HTML_TRIAL_PROGRAM);
}

// The memory a process holds now (0 once it is gone).
qint64 residentBytes(qint64 pid) {
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readLine().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

// Ends the trial whatever leaves the wait: a result, the run's stop.
struct Running {
    QProcess& trial;
    ~Running() {
        if (trial.state() == QProcess::NotRunning) return;
        trial.kill();
        trial.waitForFinished(10000);
    }
};

QProcessEnvironment trialEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A desktop's theme of the program's screen is none of the trial's.
    env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    return env;
}

}  // namespace

void setHtmlPageTrialStartedHook(std::function<void(qint64 pid)> hook) { startedHook() = std::move(hook); }

void setHtmlPageTrialMemoryLimit(qint64 bytes) { memoryLimit() = bytes; }

TrialResult tryHtmlPage(const HtmlPageTrial& page, const PageResourceReader& read) {
    TrialResult result;
    const std::optional<qint64> left = core::runTimeLeftMs();
    const qint64 budget = left ? std::max<qint64>(0, *left / 2) : kTrialMs;
    // The trial's time counts from here, its start included: the run's own
    // time-out then always comes after it.
    QElapsedTimer clock;
    clock.start();
    const qint64 memory = memoryLimit() > 0 ? memoryLimit() : kTrialMemoryBytes;

    // The trial's folder, the user's alone: declared before the trial, so
    // that it is removed whole after the trial has ended, however it ended
    // (its time, its memory, the run's stop, a crash): the trial is ended
    // from outside and cleans nothing itself.
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/zelt-prova-XXXXXX"));
    if (!scratch.isValid()) {
        result.failure = QStringLiteral("impossibile creare la cartella di lavoro della prova in %1")
                             .arg(QDir::tempPath());
        return result;
    }
    QProcess trial;
    trial.setProgram(trialProgram());
    trial.setArguments({QString::fromLatin1(page.base.toEncoded()), QString::number(page.viewSize.width()),
                        QString::number(page.viewSize.height()), page.font.toString(), page.printer,
                        scratch.path()});
    trial.setProcessEnvironment(trialEnvironment());
    // The trial's errors are the program's (a sanitizer's report among
    // them); what Qt tells of a hostile page, a warning for each of its
    // elements, the trial keeps to itself.
    trial.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const rlim_t addressSpace = kAddressSpaceBound ? rlim_t(memory + kTrialMappedBytes) : 0;
    trial.setChildProcessModifier([addressSpace] {
        // Gone with the program, whatever ends it; no core file of a crash.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (addressSpace > 0) {
            const rlimit bound{addressSpace, addressSpace};
            ::setrlimit(RLIMIT_AS, &bound);
        }
    });
    trial.start();
    Running running{trial};
    if (!trial.waitForStarted(30000)) {
        result.failure = QStringLiteral("il programma di prova delle pagine (%1) non si avvia: %2")
                             .arg(trial.program(), trial.errorString());
        return result;
    }
    const qint64 pid = trial.processId();
    if (startedHook()) startedHook()(pid);

    const QByteArray html = page.html.toUtf8();
    trial.write(QByteArray::number(html.size()) + '\n');
    trial.write(html);
    QByteArray said;
    const auto failed = [&](const QString& why) {
        result.outcome = TrialOutcome::Failed;
        result.failure = why;
        return result;
    };
    for (;;) {
        // The trial's time first: when the program looks only late (a busy
        // machine) and the run's time-out has passed too, the page is still
        // refused for its time, as it would have been had it looked at once.
        if (clock.elapsed() >= budget) {
            result.outcome = TrialOutcome::TooSlow;
            return result;
        }
        core::checkRun();  // the run's stop or time-out: thrown on, the trial ended
        said += trial.readAllStandardOutput();
        for (qsizetype end = said.indexOf('\n'); end >= 0; end = said.indexOf('\n')) {
            const QByteArray line = said.left(end);
            said.remove(0, end + 1);
            if (line == kTrialFinished) {
                result.outcome = TrialOutcome::Finished;
                return result;
            }
            if (line == kTrialOutOfScale || line == kTrialOutOfMemory) {
                result.outcome =
                    line == kTrialOutOfScale ? TrialOutcome::OutOfScale : TrialOutcome::TooMuchMemory;
                return result;
            }
            const QByteArray address = line.mid(qsizetype(qstrlen(kTrialAsks)));
            const QUrl file = QUrl::fromEncoded(address, QUrl::StrictMode);
            if (!line.startsWith(kTrialAsks) || !file.isLocalFile())
                return failed(QStringLiteral("la prova della pagina ha risposto in modo non previsto"));
            auto it = result.resources.find(address);
            if (it == result.resources.end()) it = result.resources.emplace(address, read(file)).first;
            trial.write(it->second ? QByteArray::number(it->second->size()) + '\n' + *it->second
                                   : QByteArray(kTrialNothing) + '\n');
        }
        if (said.size() > kMaxLine)
            return failed(QStringLiteral("la prova della pagina ha risposto in modo non previsto"));
        if (trial.state() == QProcess::NotRunning)
            return failed(trial.exitStatus() == QProcess::CrashExit
                              ? QStringLiteral("la prova della pagina si è interrotta")
                              : QStringLiteral("la prova della pagina è finita senza esito (codice %1)")
                                    .arg(trial.exitCode()));
        if (residentBytes(pid) > memory) {
            result.outcome = TrialOutcome::TooMuchMemory;
            return result;
        }
        trial.waitForReadyRead(kLookMs);
    }
}

}  // namespace documentviewer
