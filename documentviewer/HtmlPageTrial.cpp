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
#include <QPageSize>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>

namespace documentviewer {

namespace {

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

// A trial program started, waiting for its page, with the memory it may hold.
struct ReadyTrial {
    std::unique_ptr<QProcess> process;
    qint64 memory = 0;
};

ReadyTrial startTrial(qint64 memory) {
    ReadyTrial ready{std::make_unique<QProcess>(), memory};
    QProcess& trial = *ready.process;
    trial.setProgram(htmlTrialProgram());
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
    return ready;
}

// The trial kept ready for the next page, started when the one before began
// (a page's trial is a process of its own, used once).
std::optional<ReadyTrial>& spareTrial() {
    // Never destroyed: a program that ends ends its spare (PR_SET_PDEATHSIG).
    static std::optional<ReadyTrial>* spare = [] {
        qAddPostRoutine([] {
            if (!*spare) return;
            (*spare)->process->kill();
            (*spare)->process->waitForFinished();
            spare->reset();
        });
        return new std::optional<ReadyTrial>();
    }();
    return *spare;
}

ReadyTrial takeTrial(qint64 memory) {
    std::optional<ReadyTrial>& spare = spareTrial();
    if (spare && spare->memory == memory && spare->process->state() != QProcess::NotRunning &&
        spare->process->program() == htmlTrialProgram()) {
        ReadyTrial taken = std::move(*spare);
        spare.reset();
        return taken;
    }
    spare.reset();
    return startTrial(memory);
}

// A field of what the program writes to the trial: its length, a line end
// and its bytes.
QByteArray field(const QByteArray& bytes) { return QByteArray::number(bytes.size()) + '\n' + bytes; }

}  // namespace

void setHtmlPageTrialStartedHook(std::function<void(qint64 pid)> hook) { startedHook() = std::move(hook); }

void setHtmlPageTrialMemoryLimit(qint64 bytes) { memoryLimit() = bytes; }

QString htmlTrialProgram() {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kHtmlTrialProgramName);
}

QString sheetArgument(const QPageLayout& sheet) {
    const QSizeF size = sheet.pageSize().size(QPageSize::Point);
    const QMarginsF margins = sheet.margins(QPageLayout::Point);
    QStringList fields{QString::number(int(sheet.pageSize().id())), QString::number(size.width(), 'g', 17),
                       QString::number(size.height(), 'g', 17), QString::number(int(sheet.orientation()))};
    for (const qreal m : {margins.left(), margins.top(), margins.right(), margins.bottom()})
        fields << QString::number(m, 'g', 17);
    return fields.join(QLatin1Char(','));
}

std::optional<QPageLayout> sheetFromArgument(const QString& text) {
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != kSheetFields) return std::nullopt;
    double n[kSheetFields];
    for (int i = 0; i < kSheetFields; ++i) {
        bool ok = false;
        n[i] = fields[i].toDouble(&ok);
        if (!ok || !(n[i] >= 0) || n[i] > 1e6) return std::nullopt;
    }
    const int id = int(n[0]);
    const QPageSize size =
        id > int(QPageSize::Custom) || id < 0 || QPageSize::PageSizeId(id) == QPageSize::Custom
            ? QPageSize(QSizeF(n[1], n[2]), QPageSize::Point, QString(), QPageSize::ExactMatch)
            : QPageSize(QPageSize::PageSizeId(id));
    if (!size.isValid()) return std::nullopt;
    const QPageLayout sheet(size, n[3] == 1 ? QPageLayout::Landscape : QPageLayout::Portrait,
                            QMarginsF(n[4], n[5], n[6], n[7]), QPageLayout::Point);
    if (!sheet.isValid()) return std::nullopt;
    return sheet;
}

std::optional<QByteArray> PageResourceStore::find(const QByteArray& address) const {
    const std::lock_guard lock(mutex_);
    const auto it = given_.find(address);
    return it == given_.end() ? std::nullopt : it->second;
}

bool PageResourceStore::contains(const QByteArray& address) const {
    const std::lock_guard lock(mutex_);
    return given_.count(address) > 0;
}

void PageResourceStore::put(const QByteArray& address, std::optional<QByteArray> bytes) {
    const std::lock_guard lock(mutex_);
    given_.emplace(address, std::move(bytes));
}

TrialResult tryHtmlPage(const HtmlPageTrial& page, const PageResourceReader& read, PageResourceStore& given,
                        qint64 budgetMs, const TrialSteps& steps) {
    TrialResult result;
    // The trial's time counts from here, its start included.
    QElapsedTimer clock;
    clock.start();
    const qint64 memory = memoryLimit() > 0 ? memoryLimit() : kTrialMemoryBytes;

    // The trial's folder, the user's alone: declared before the trial, so
    // that it is removed whole after the trial has ended, however it ended
    // (its time, its memory, the run's stop, a crash): the trial is ended
    // from outside and cleans nothing itself. The print of a trial that
    // finished is taken out of it first.
    const auto scratch =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zelt-prova-XXXXXX"));
    if (!scratch->isValid()) {
        result.failure = QStringLiteral("impossibile creare la cartella di lavoro della prova in %1")
                             .arg(QDir::tempPath());
        return result;
    }
    ReadyTrial ready = takeTrial(memory);
    QProcess& trial = *ready.process;
    Running running{trial};
    if (!trial.waitForStarted(30000)) {
        result.failure = QStringLiteral("il programma di prova delle pagine (%1) non si avvia: %2")
                             .arg(trial.program(), trial.errorString());
        return result;
    }
    const qint64 pid = trial.processId();
    if (startedHook()) startedHook()(pid);

    for (const QString& f : {QString::fromLatin1(page.base.toEncoded()), QString::number(page.textWidth),
                             QString::number(page.viewSize.height()), page.font.toString(),
                             page.shown ? QStringLiteral("1") : QStringLiteral("0"),
                             sheetArgument(page.sheet), page.title, scratch->path()})
        trial.write(field(f.toUtf8()));
    trial.write(field(page.html.toUtf8()));
    (void)trial.waitForBytesWritten(0);  // on its way before the next trial is started
    // The next page's trial starts now, while this one works: pages that
    // follow one another (a layout's rows) find it ready.
    if (!spareTrial() && QCoreApplication::instance()) spareTrial() = startTrial(memory);
    QByteArray said;
    const auto failed = [&](const QString& why) {
        result.outcome = TrialOutcome::Failed;
        result.failure = why;
        return result;
    };
    const auto nonsense = [&] {
        return failed(QStringLiteral("la prova della pagina ha risposto in modo non previsto"));
    };
    bool saidAnything = false;
    for (;;) {
        // The trial's time first: when the program looks only late (a busy
        // machine) and the run's time-out has passed too, the page is still
        // refused for its time, as it would have been had it looked at once.
        if (clock.elapsed() >= budgetMs) {
            result.outcome = TrialOutcome::TooSlow;
            return result;
        }
        core::checkRun();  // the run's stop or time-out: thrown on, the trial ended
        said += trial.readAllStandardOutput();
        for (qsizetype end = said.indexOf('\n'); end >= 0; end = said.indexOf('\n')) {
            const QByteArray line = said.left(end);
            said.remove(0, end + 1);
            saidAnything = true;
            if (line == kTrialRead) {
                if (steps.read) steps.read();
            } else if (line == kTrialShown) {
                if (steps.shown) steps.shown();
            } else if (line.startsWith(kTrialFinished) || line == kTrialOverlong) {
                bool number = true;
                const int sheets =
                    line == kTrialOverlong ? 0 : line.mid(qsizetype(qstrlen(kTrialFinished))).toInt(&number);
                if (!number || sheets < 0 || (line != kTrialOverlong && sheets == 0)) return nonsense();
                if (sheets > 0) {
                    QFile print(scratch->filePath(QLatin1String(kTrialPrintName)));
                    if (!print.open(QIODevice::ReadOnly)) return nonsense();
                    result.print = print.readAll();
                    if (result.print.size() != print.size()) return nonsense();
                }
                result.outcome = TrialOutcome::Finished;
                result.sheets = sheets;
                return result;
            } else if (line == kTrialOutOfScale || line == kTrialOutOfMemory) {
                result.outcome =
                    line == kTrialOutOfScale ? TrialOutcome::OutOfScale : TrialOutcome::TooMuchMemory;
                return result;
            } else if (line.startsWith(kTrialUnwritten)) {
                return failed(QString::fromUtf8(line.mid(qsizetype(qstrlen(kTrialUnwritten)))));
            } else {
                const QByteArray address = line.mid(qsizetype(qstrlen(kTrialAsks)));
                const QUrl file = QUrl::fromEncoded(address, QUrl::StrictMode);
                if (!line.startsWith(kTrialAsks) || !file.isLocalFile()) return nonsense();
                if (!given.contains(address)) given.put(address, read(file));
                const std::optional<QByteArray> bytes = given.find(address);
                trial.write(bytes ? QByteArray::number(bytes->size()) + '\n' + *bytes
                                  : QByteArray(kTrialNothing) + '\n');
            }
        }
        if (said.size() > kMaxLine) return nonsense();
        if (trial.state() == QProcess::NotRunning) {
            if (trial.exitStatus() == QProcess::CrashExit)
                return failed(QStringLiteral("la prova della pagina si è interrotta"));
            // A program that ends before its first word never ran its work
            // (a library missing, another program at its name).
            if (!saidAnything)
                return failed(QStringLiteral("il programma di prova delle pagine (%1) è finito senza esito "
                                             "(codice %2)")
                                  .arg(trial.program())
                                  .arg(trial.exitCode()));
            return failed(QStringLiteral("la prova della pagina è finita senza esito (codice %1)")
                              .arg(trial.exitCode()));
        }
        if (residentBytes(pid) > memory) {
            result.outcome = TrialOutcome::TooMuchMemory;
            return result;
        }
        trial.waitForReadyRead(kLookMs);
    }
}

}  // namespace documentviewer
