/*
 * Holds one process-wide set of magnetic card device parameters and moves it to and from the
 * settings store under one section. Loading reads every key as text, turns the two numeric ones
 * into whole numbers through LeadingNumber and then toWhole, and keeps the port parameters as
 * text; saving writes all three in one saveAll call.
 */
#include "carddevices/MagneticDevParam.h"

#include "platform/SettingsStore.h"

#include <cmath>
#include <limits>

namespace carddevices {

namespace {

const QString kSection = QStringLiteral("MagneticDevParam");

// Halves to even, as whole-number conversions round; 0 when out of range.
template <class Int>
Int toWhole(double value) {
    const double r = std::nearbyint(value);
    // NaN, infinity and values beyond the target type, such as 70000 for the 16-bit port number,
    // become 0 instead of wrapping.
    if (!std::isfinite(r) || r < std::numeric_limits<Int>::min() || r > std::numeric_limits<Int>::max())
        return 0;
    return static_cast<Int>(r);
}

}  // namespace

MagneticDevParams& magneticDevParams() {
    static MagneticDevParams params;
    return params;
}

double LeadingNumber(const QString& text) {
    QString digits;
    bool seenDigit = false, seenPoint = false;
    // Whitespace is skipped anywhere, not only in front, so "1 2" reads as 12; the scan stops at
    // the first other character, so "12.5kg" gives 12.5.
    for (QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r'))
            continue;
        if ((c == QLatin1Char('-') || c == QLatin1Char('+')) && digits.isEmpty()) {
            digits += c;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits += c;
            seenDigit = true;
        } else if (c == QLatin1Char('.') && !seenPoint) {
            digits += c;
            seenPoint = true;
        } else {
            break;
        }
    }
    // A lone sign or point, such as "-" or ".", holds no digit and yields 0.
    if (!seenDigit) return 0;
    bool ok = false;
    const double v = digits.toDouble(&ok);
    return ok ? v : 0;
}

void LoadMagneticDevParam() {
    using platform::SettingsStore;
    MagneticDevParams& p = magneticDevParams();
    const QString& app = platform::appName();
    p.type = toWhole<std::int32_t>(
        LeadingNumber(SettingsStore::get(app, kSection, QStringLiteral("Type"), QStringLiteral("0"))));
    p.comPortNumber = toWhole<std::int16_t>(LeadingNumber(
        SettingsStore::get(app, kSection, QStringLiteral("COMPortNumber"), QStringLiteral("1"))));
    p.comPortParam =
        SettingsStore::get(app, kSection, QStringLiteral("COMPortParam"), QStringLiteral("9600,n,8,1"));
}

bool SaveMagneticDevParam() {
    const MagneticDevParams& p = magneticDevParams();
    const QString& section = kSection;
    // All three or none: a device type stored without its port would open
    // the wrong port at the next start.
    return platform::SettingsStore::saveAll(
        platform::appName(), {{section, QStringLiteral("Type"), QString::number(p.type)},
                              {section, QStringLiteral("COMPortNumber"), QString::number(p.comPortNumber)},
                              {section, QStringLiteral("COMPortParam"), p.comPortParam}});
}

}  // namespace carddevices
