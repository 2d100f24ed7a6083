#pragma once
// The steps by which the platform's helpers change names and put folders on
// the disk, written down while an object of this class lives (platform/
// SafeFile.h, setNameStepHook): "rinomina a -> b", "rinomina-senza-sostituire
// a -> b", "collega a -> b", "stacca a", "sincronizza <cartella>". A step
// may be answered for the system (an errno: written down with
// " [rifiutato]" after it) or preceded by something the test makes happen.

#include "platform/SafeFile.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace testsupport {

class NameSteps {
  public:
    // Called before each step is written down and made; its answer is the
    // step's (0: the step runs).
    using Before = std::function<int(platform::NameStep, const QString& path, const QString& other)>;

    explicit NameSteps(Before before = {}) : before_(std::move(before)) {
        platform::setNameStepHook(
            [this](platform::NameStep step, const QByteArray& path, const QByteArray& other) {
                const QString p = QFile::decodeName(path), o = QFile::decodeName(other);
                const int answer = before_ ? before_(step, p, o) : 0;
                steps_ << text(step, p, o) + (answer != 0 ? QStringLiteral(" [rifiutato]") : QString());
                return answer;
            });
    }
    ~NameSteps() { platform::setNameStepHook({}); }
    NameSteps(const NameSteps&) = delete;
    NameSteps& operator=(const NameSteps&) = delete;

    // Every step so far, with `base` (a test's folder) shown as "%T".
    QStringList steps(const QString& base = QString()) const {
        if (base.isEmpty()) return steps_;
        QStringList shown = steps_;
        for (QString& step : shown) step.replace(base, QStringLiteral("%T"));
        return shown;
    }

    // The steps that gave a name (a rename, a second link) whose folder was
    // not put on the disk before the next step that took a name away, or
    // before the end: none, where every name given lasts.
    QStringList unsynced() const {
        QStringList pending, left;
        for (const QString& step : steps_) {
            if (step.startsWith(QLatin1String("sincronizza "))) {
                const QString folder = step.mid(12);
                pending.erase(std::remove_if(pending.begin(), pending.end(),
                                             [&](const QString& given) { return folderOf(given) == folder; }),
                              pending.end());
                continue;
            }
            if (step.endsWith(QLatin1String(" [rifiutato]"))) continue;
            const bool takes = !step.startsWith(QLatin1String("collega "));
            if (takes) left << pending, pending.clear();
            if (step.contains(QLatin1String(" -> "))) pending << step;
        }
        return left << pending;
    }

  private:
    static QString text(platform::NameStep step, const QString& path, const QString& other) {
        switch (step) {
            case platform::NameStep::RenameNoReplace:
                return QStringLiteral("rinomina-senza-sostituire %1 -> %2").arg(path, other);
            case platform::NameStep::Rename:
                return QStringLiteral("rinomina %1 -> %2").arg(path, other);
            case platform::NameStep::Link:
                return QStringLiteral("collega %1 -> %2").arg(path, other);
            case platform::NameStep::Unlink:
                return QStringLiteral("stacca %1").arg(path);
            case platform::NameStep::SyncFolder:
                return QStringLiteral("sincronizza %1").arg(path);
        }
        return QString();
    }
    // The folder of the name a step gave, as the helpers name it.
    static QString folderOf(const QString& step) {
        const QString to = step.mid(step.indexOf(QLatin1String(" -> ")) + 4);
        const qsizetype slash = to.lastIndexOf(QLatin1Char('/'));
        return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : to.left(slash);
    }

    Before before_;
    QStringList steps_;
};

}  // namespace testsupport
