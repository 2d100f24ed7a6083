/*
 * Runs a private CUPS scheduler out of a temporary folder and drives it from the test process.
 * start writes cups-files.conf and etc/cupsd.conf so that every root, spool, cache and log points
 * into that folder, then hands cupsd to a ServerProcess whose readiness check connects to the
 * local socket. Queue changes go through the CUPS command-line tools with -h set to that socket,
 * while job queries open a short-lived Connection on it. queues_ ties each queue name to a
 * numbered output file under jobs, and useForThisProcess and the destructor pair up to set and
 * then restore CUPS_SERVER.
 */
#include "tools/printserver/PrintServer.h"

#include "tools/serverprocess/ServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <cups/cups.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace printserver {

namespace {

using serverprocess::writeFile;

// The CUPS tools: in sbin for the administrative ones.
QString tool(const QString& name) {
    // Fixed folders are tried in order before the PATH lookup, so an sbin tool is found even when
    // sbin is not on PATH; an empty result means none was found, which admin turns into an
    // exception.
    for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
        const QString path = QLatin1String(dir) + name;
        if (QFile::exists(path)) return path;
    }
    return QStandardPaths::findExecutable(name);
}

// A connection to the server's socket, closed when it goes.
struct Connection {
    http_t* http = nullptr;
    explicit Connection(const QString& socket) {
        // Opens a blocking, unencrypted connection over the Unix socket with a 2000 ms timeout; on
        // failure http stays null, and every user tests that instead of catching an error.
        http = httpConnect2(QFile::encodeName(socket).constData(), 0, nullptr, AF_LOCAL,
                            HTTP_ENCRYPTION_NEVER, 1, 2000, nullptr);
    }
    ~Connection() {
        if (http) httpClose(http);
    }
};

}  // namespace

PrintServer::PrintServer() : process_(std::make_unique<serverprocess::ServerProcess>()) {}

PrintServer::~PrintServer() {
    stop();
    // Only when useForThisProcess ran: the saved CUPS_SERVER is put back, or removed if there was
    // none, and cupsSetServer(nullptr) makes the client read it again.
    if (pointed_) {
        if (formerServer_)
            qputenv("CUPS_SERVER", *formerServer_);
        else
            qunsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
    }
}

QString PrintServer::cupsdBinary() {
    for (const char* p : {"/usr/sbin/cupsd", "/sbin/cupsd"})
        if (QFile::exists(QLatin1String(p))) return QLatin1String(p);
    return {};
}

QString PrintServer::pdfDriver() {
    // An empty result is what start reports as the missing driver.
    const QString ppd = QStringLiteral("/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd");
    return QFile::exists(ppd) ? ppd : QString();
}

QString PrintServer::socketPath() const { return dir_.filePath(QStringLiteral("cups.sock")); }

void PrintServer::start() {
    // Stopping first lets start be called again on a server that is already running.
    stop();
    const QString cupsd = cupsdBinary();
    // These checks come before anything is written into the folder.
    if (cupsd.isEmpty()) throw std::runtime_error("cupsd is not installed (scripts/install-deps.sh: cups)");
    if (pdfDriver().isEmpty())
        throw std::runtime_error("the generic PDF printer driver is missing (scripts/install-deps.sh: cups)");
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
    // A Unix socket path must fit in sockaddr_un's sun_path of about a hundred bytes, so a deeply
    // nested temporary folder is refused here rather than inside cupsd.
    if (QFile::encodeName(socketPath()).size() >= 100)
        throw std::runtime_error("the temporary folder's name is too long for a socket");
    const QString d = dir_.path();
    for (const char* sub : {"etc", "spool", "spool/tmp", "cache", "state", "log", "jobs"})
        QDir(d).mkpath(QLatin1String(sub));
    // The filters run as the scheduler's user (lp under root): they must
    // reach the spool through the folder.
    serverprocess::openToOtherUsers(d);
    // The same port is written into cupsd.conf's second Listen line below.
    port_ = serverprocess::freeLoopbackPort();

    const QByteArray root = d.toUtf8();
    QByteArray files;
    files += "ServerRoot " + root + "/etc\n";
    files += "RequestRoot " + root + "/spool\n";
    files += "TempDir " + root + "/spool/tmp\n";
    files += "CacheDir " + root + "/cache\n";
    files += "StateDir " + root + "/state\n";
    files += "Printcap " + root + "/state/printcap\n";
    files += "ErrorLog " + root + "/log/error_log\n";
    files += "AccessLog " + root + "/log/access_log\n";
    files += "PageLog " + root + "/log/page_log\n";
    files += "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\nDocumentRoot /usr/share/cups/doc-root\n";
    // Queues whose device is a file.
    files += "FileDevice Yes\n";
    // Under an ordinary user the scheduler and its filters stay that user.
    if (::geteuid() != 0) {
        // getpwuid or getgrgid may return null; the matching lines are then left out of
        // cups-files.conf.
        const passwd* pw = ::getpwuid(::geteuid());
        const group* gr = ::getgrgid(::getegid());
        if (pw) files += QByteArray("User ") + pw->pw_name + "\n";
        if (gr) files += QByteArray("Group ") + gr->gr_name + "\nSystemGroup " + gr->gr_name + "\n";
    }
    writeFile(d + QStringLiteral("/cups-files.conf"), files);

    QByteArray conf;
    // The socket serves this class's own connections and the tools; the loopback listener is the
    // port that port() reports.
    conf += "Listen " + socketPath().toUtf8() + "\n";
    conf += "Listen 127.0.0.1:" + QByteArray::number(port_) + "\n";
    conf += "LogLevel info\nBrowsing No\nBrowseLocalProtocols none\nWebInterface No\n";
    conf += "DefaultAuthType None\nPreserveJobHistory Yes\nMaxJobs 0\n";
    conf += "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n";
    conf += "<Policy default>\n  JobPrivateAccess all\n  JobPrivateValues none\n";
    conf += "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n";
    conf += "  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    writeFile(d + QStringLiteral("/etc/cupsd.conf"), conf);

    const QString socket = socketPath();
    process_->start(
        QStringLiteral("cupsd"), cupsd,
        {QStringLiteral("-f"), QStringLiteral("-c"), d + QStringLiteral("/etc/cupsd.conf"),
         QStringLiteral("-s"), d + QStringLiteral("/cups-files.conf")},
        d + QStringLiteral("/log/stdout.log"),
        [socket] { return QFile::exists(socket) && Connection(socket).http; }, [this] { return errorLog(); },
        15000);
}

void PrintServer::stop() { process_->stop(); }

bool PrintServer::running() const { return process_->running(); }

void PrintServer::useForThisProcess() {
    if (!pointed_) {
        // Only the first call saves the earlier CUPS_SERVER, so a later call never records this
        // server's own socket as the value to restore.
        if (qEnvironmentVariableIsSet("CUPS_SERVER")) formerServer_ = qgetenv("CUPS_SERVER");
        pointed_ = true;
    }
    qputenv("CUPS_SERVER", QFile::encodeName(socketPath()));
    cupsSetServer(nullptr);  // the client reads CUPS_SERVER again
}

void PrintServer::admin(const QString& name, const QStringList& arguments) const {
    const QString program = tool(name);
    if (program.isEmpty()) throw std::runtime_error((name + " is not installed").toStdString());
    QProcess p;
    // Every call names the private socket: the system's scheduler is never asked.
    p.setProgram(program);
    // -h and the socket come before the caller's arguments.
    p.setArguments(QStringList{QStringLiteral("-h"), socketPath()} + arguments);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    // Merged channels put both outputs into the exception text; a time-out after 30 s, a crash or
    // a non-zero exit all throw.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(
            (name + " " + arguments.join(' ') + ": " + QString::fromLocal8Bit(p.readAll())).toStdString());
}

QString PrintServer::queueFileName(const QString& name) const {
    // Example: with queues_ {"a","b"}, "b" gives jobs/queue-1.prn and a new "c" gives queue-2.prn,
    // the very index addQueue then gives it by appending. removeQueue leaves the name in queues_,
    // so a queue added again keeps its file.
    const qsizetype index = queues_.indexOf(name);
    return dir_.filePath(QStringLiteral("jobs/queue-%1.prn").arg(index < 0 ? queues_.size() : index));
}

QString PrintServer::jobFile(const QString& name) const { return queueFileName(name); }

void PrintServer::addQueue(const QString& name, const QString& pageSize) {
    const QString file = queueFileName(name);
    admin(QStringLiteral("lpadmin"),
          {QStringLiteral("-p"), name, QStringLiteral("-v"), QStringLiteral("file://") + file,
           QStringLiteral("-P"), pdfDriver(), QStringLiteral("-o"), QStringLiteral("PageSize=") + pageSize,
           QStringLiteral("-E")});
    // Reached only if lpadmin succeeded, since admin throws otherwise; a duplicate name keeps its
    // first index.
    if (!queues_.contains(name)) queues_ << name;
}

void PrintServer::removeQueue(const QString& name) {
    admin(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name});
}

void PrintServer::rejectJobs(const QString& name) { admin(QStringLiteral("cupsreject"), {name}); }

void PrintServer::acceptJobs(const QString& name) { admin(QStringLiteral("cupsaccept"), {name}); }

std::optional<int> PrintServer::waitForJobs(const QString& name, int timeoutMs) const {
    const QByteArray queue = name.toUtf8();
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Each pass opens a fresh connection, so a server that is not answering yet just costs
        // another 20 ms wait until the deadline.
        Connection c(socketPath());
        if (c.http) {
            cups_job_t* jobs = nullptr;
            const int active = cupsGetJobs2(c.http, &jobs, queue.constData(), 0, CUPS_WHICHJOBS_ACTIVE);
            cupsFreeJobs(active, jobs);
            // The count comes from completedJobTitles, so it covers only jobs in the completed
            // state, not canceled or aborted ones.
            if (active == 0) return int(completedJobTitles(name).size());
        }
        QThread::msleep(20);
    }
    return std::nullopt;
}

QStringList PrintServer::completedJobTitles(const QString& name) const {
    QStringList titles;
    Connection c(socketPath());
    if (!c.http) return titles;
    cups_job_t* jobs = nullptr;
    // CUPS_WHICHJOBS_COMPLETED also returns canceled and aborted jobs, hence the state filter
    // below.
    const int n = cupsGetJobs2(c.http, &jobs, name.toUtf8().constData(), 0, CUPS_WHICHJOBS_COMPLETED);
    std::vector<std::pair<int, QString>> done;
    for (int i = 0; i < n; ++i)
        if (jobs[i].state == IPP_JSTATE_COMPLETED)
            done.emplace_back(jobs[i].id, QString::fromUtf8(jobs[i].title));
    cupsFreeJobs(n, jobs);
    // Pairs sort by job id first, and ids grow with submission: ids 7 "b" and 5 "a" give "a", "b".
    std::sort(done.begin(), done.end());
    for (const auto& job : done) titles << job.second;
    return titles;
}

QString PrintServer::errorLog() const {
    QFile f(dir_.filePath(QStringLiteral("log/error_log")));
    // The result is empty when the log cannot be opened, for instance before cupsd has written it.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace printserver
