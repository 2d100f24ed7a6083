/*
 * Collects helpers shared by the program's forms. They convert twips and pixels at the screen's
 * DPI, spread a chosen font to a window's controls, and save and restore window placement as twips
 * in the settings store, under a section named from "Settings" and the window's object name. They
 * also auto-insert the separators in date and time boxes, compare each box's text against one
 * remembered text shared by all boxes, and show a box as locked. The rest commits bound controls,
 * fills lookup lists from a filtered query and exports data to an HTML page opened in the browser.
 * Numbered menu items are added as well.
 */
#include "startup/ui/modZeltFormUtility.h"

#include "controls/FieldSequence.h"
#include "datalib/DataSet.h"
#include "datalib/DataSource.h"
#include "datalib/Database.h"
#include "datalib/FieldMatch.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowPlacement.h"
#include "startup/OSWinUtil.h"
#include "startup/RunContext.h"
#include "startup/ShowError.h"
#include "startup/ui/ErrorWindow.h"
#include "startup/ui/frmMessage.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaMethod>
#include <QMetaObject>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

namespace startup {

namespace {

QScreen* screenOf(const QWidget* window) {
    // Falls back to the primary screen, which can itself be null. Callers check for that and
    // assume 96 dpi or a 1024x768 desktop.
    if (window && window->screen()) return window->screen();
    return QGuiApplication::primaryScreen();
}

bool hasProperty(const QObject* object, const char* name) {
    return object->metaObject()->indexOfProperty(name) >= 0;
}

// Fonts whose family names Courier or Webdings keep their family when SetFormFont changes the
// others.
bool keepsOwnFamily(const QFont& font) {
    const QString family = font.family();
    return family.contains(QLatin1String("Courier"), Qt::CaseInsensitive) ||
           family.contains(QLatin1String("Webdings"), Qt::CaseInsensitive);
}

// Changes the point size when the font has one, otherwise the pixel size rounded to a whole
// number. The result is never below 1: 8 pt with a delta of -10 gives 1 pt.
QFont withSizeChange(QFont font, double sizeDelta) {
    if (sizeDelta == 0) return font;
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(std::max(1.0, font.pointSizeF() + sizeDelta));
    } else if (font.pixelSize() > 0) {
        font.setPixelSize(std::max(1, font.pixelSize() + static_cast<int>(std::lround(sizeDelta))));
    }
    return font;
}

// Placement values are written as numbers; a store edited by hand or written
// under another locale may carry a decimal comma.
std::optional<double> readNumber(const QString& section, const char* key) {
    QString text = platform::SettingsStore::get(platform::appName(), section, QLatin1String(key)).trimmed();
    if (text.isEmpty()) return std::nullopt;
    // "12,5" becomes "12.5" before it is parsed.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Unparsable text, infinity and NaN all count as missing, so the caller falls back to its
    // default.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

void writeNumber(const QString& section, const char* key, double value) {
    // Values are written as float text, which keeps QString::number's default of six significant
    // digits.
    platform::SettingsStore::save(platform::appName(), section, QLatin1String(key),
                                  QString::number(static_cast<float>(value)));
}

// One remembered text serves every date box. FormatDateInput updates it after each call, and
// ResetDateInput clears it.
QString& rememberedDateText() {
    static QString text;
    return text;
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isDateSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('-'); }
bool isTimeSeparator(QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(':'); }

// Two digits typed for a group: the whole text is "dd" or "dd" sep "dd".
bool endsWithFullGroup(const QString& part, bool (*isSeparator)(QChar)) {
    const qsizetype n = part.size();
    // Only "dd" (2 characters) or "dd" sep "dd" (5 characters) qualify. "1/03" has 4 characters
    // and is left alone.
    if (n != 2 && n != 5) return false;
    if (!isDigit(part[n - 1]) || !isDigit(part[n - 2])) return false;
    return n == 2 || (isSeparator(part[2]) && isDigit(part[0]) && isDigit(part[1]));
}

// A separator typed right after the automatic one.
bool endsWithDoubledSeparator(const QString& part, bool (*isSeparator)(QChar)) {
    const qsizetype n = part.size();
    // Catches "12//" (4 characters) or "12/03//" (7 characters), where the typed separator doubles
    // the one added automatically.
    if (n != 4 && n != 7) return false;
    return isSeparator(part[n - 1]) && isSeparator(part[n - 2]);
}

}  // namespace

// ---- Twips ----------------------------------------------------------------

int TwipsPerPixel(const QWidget* window) {
    // A twip is 1/1440 inch, so 96 dpi gives 15 twips per pixel and 144 dpi gives 10. With no
    // screen 96 dpi is assumed, a non-positive DPI gives 15, and the result is never below 1.
    const QScreen* screen = screenOf(window);
    const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    if (dpi <= 0) return 15;
    return std::max(1, static_cast<int>(std::lround(1440.0 / dpi)));
}

double PixelsToTwips(int pixels, const QWidget* window) {
    return static_cast<double>(pixels) * TwipsPerPixel(window);
}

int TwipsToPixels(double twips, const QWidget* window) {
    // A stored value of any size (settings can be edited by hand) gives a
    // whole number of pixels that later arithmetic cannot overflow.
    constexpr double kLimit = 1e7;
    // At 15 twips per pixel, a stored 28800 twips gives 1920 pixels. The result is clamped to ±1e7
    // before rounding, and infinite or NaN values give 0.
    const double pixels = twips / TwipsPerPixel(window);
    if (!std::isfinite(pixels)) return 0;
    return static_cast<int>(std::lround(std::clamp(pixels, -kLimit, kLimit)));
}

// ---- Common font ------------------------------------------------------------

void SetFormFont(QWidget* window, const QString& fontName, double sizeDelta) {
    if (!window) return;
    // With neither a family nor a size change given, the window is not touched.
    if (fontName.isEmpty() && sizeDelta == 0) return;

    QFont own = window->font();
    if (!fontName.isEmpty()) own.setFamily(fontName);
    window->setFont(withSizeChange(own, sizeDelta));

    // Controls without a font of their own follow the window; the others are
    // changed one by one.
    const auto controls = window->findChildren<QWidget*>();
    for (QWidget* control : controls) {
        // Controls that expose FontNames or FontSizeSpin properties get those properties set
        // instead of setFont. The size change is added to the current FontSizeSpin value.
        if (hasProperty(control, "FontNames") || hasProperty(control, "FontSizeSpin")) {
            if (!fontName.isEmpty() && hasProperty(control, "FontNames"))
                control->setProperty("FontNames", fontName);
            if (sizeDelta != 0 && hasProperty(control, "FontSizeSpin")) {
                const double current = control->property("FontSizeSpin").toDouble();
                control->setProperty("FontSizeSpin", current + sizeDelta);
            }
            continue;
        }
        if (!control->testAttribute(Qt::WA_SetFont)) continue;
        QFont font = control->font();
        if (!fontName.isEmpty() && !keepsOwnFamily(font)) font.setFamily(fontName);
        control->setFont(withSizeChange(font, sizeDelta));
    }
}

// ---- Window placement --------------------------------------------------------

QString FormSettingsSection(const QWidget* window) {
    // A null window or an empty object name gives "Settings" alone. Windows that share an object
    // name share one placement.
    return QStringLiteral("Settings") + (window ? window->objectName() : QString());
}

int FormStateOf(const QWidget* window) {
    // Gives 1 for minimized, 2 for maximized or full screen, and 0 otherwise. A minimized flag
    // wins over a maximized one.
    const Qt::WindowStates state = window->windowState();
    if (state & Qt::WindowMinimized) return 1;
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) return 2;
    return 0;
}

void SaveFormSettings(QWidget* window) {
    if (!window) return;
    const QString section = FormSettingsSection(window);
    const int state = FormStateOf(window);
    platform::SettingsStore::save(platform::appName(), section, QStringLiteral("State"),
                                  QString::number(state));
    // The position and size are written only in the normal state, so a maximized window keeps its
    // last normal rectangle.
    if (state != 0) return;
    writeNumber(section, "Left", PixelsToTwips(window->x(), window));
    writeNumber(section, "Top", PixelsToTwips(window->y(), window));
    writeNumber(section, "Width", PixelsToTwips(window->width(), window));
    writeNumber(section, "Height", PixelsToTwips(window->height(), window));
}

void LoadFormSettings(QWidget* window, bool skipState) {
    if (!window) return;
    const QString section = FormSettingsSection(window);
    const QScreen* screen = screenOf(window);
    const QRect desk = screen ? screen->geometry() : QRect(0, 0, 1024, 768);

    // A missing value falls back to the current size or to a centred position. With a desktop 1920
    // wide and a window 800 wide, the left edge is 560. The centring uses the window's current
    // size, not the stored one.
    const auto pixelsOr = [&](const char* key, int fallback) {
        const auto twips = readNumber(section, key);
        return twips ? TwipsToPixels(*twips, window) : fallback;
    };
    const int width = pixelsOr("Width", window->width());
    const int height = pixelsOr("Height", window->height());
    const QRect stored(pixelsOr("Left", desk.x() + (desk.width() - window->width()) / 2),
                       pixelsOr("Top", desk.y() + (desk.height() - window->height()) / 2), width, height);
    const QRect shown = platform::PlacementOnScreen(stored, window->size(), window);
    window->move(shown.topLeft());
    window->resize(shown.size());

    if (skipState) return;
    const auto state = readNumber(section, "State");
    if (!state) return;
    // The minimized, maximized and full-screen bits are cleared first. State 1 then minimizes and
    // 2 maximizes, so a saved full screen comes back maximized, and 0 or any other value leaves
    // the window normal.
    Qt::WindowStates flags =
        window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    switch (static_cast<int>(*state)) {
        case 1:
            flags |= Qt::WindowMinimized;
            break;
        case 2:
            flags |= Qt::WindowMaximized;
            break;
        default:
            break;
    }
    window->setWindowState(flags);
}

// A window has saved placement exactly when its Left key is not empty.
bool HasFormSettings(const QWidget* window) {
    if (!window) return false;
    return !platform::SettingsStore::get(platform::appName(), FormSettingsSection(window),
                                         QStringLiteral("Left"))
                .isEmpty();
}

// ---- Date boxes ----------------------------------------------------------------

void ResetDateInput() { rememberedDateText().clear(); }

void FormatDateInput(QLineEdit* box, int kind) {
    if (!box) return;
    QString& remembered = rememberedDateText();
    QString text = box->text();
    // Text that does not extend the remembered text, such as after a deletion or an edit in the
    // middle, is only remembered and never reformatted.
    if (!text.startsWith(remembered)) {
        remembered = text;
        return;
    }
    // Separators are added only while typing at the end, so editing inside the text never triggers
    // an insertion.
    const bool atEnd = box->cursorPosition() == text.size();
    const auto replaceText = [&](const QString& changed) {
        box->setText(changed);
        box->setCursorPosition(changed.size());
        text = changed;
    };

    qsizetype timeStart = -1;
    if (kind == kTimeOnlyInput) {
        timeStart = 0;
    } else if (atEnd) {
        const qsizetype n = text.size();
        const bool hasBlank = text.contains(QLatin1Char(' '));
        // "12" gets "/", "12/03" gets "/", a doubled "/" is dropped, and a 10-character date with
        // no blank gets a space. From 9 characters with a blank, the part after the last blank is
        // treated as the time.
        if (endsWithFullGroup(text, isDateSeparator)) {
            replaceText(text + QLatin1Char('/'));
        } else if (endsWithDoubledSeparator(text, isDateSeparator)) {
            replaceText(text.left(n - 1));
        } else if (n == 10 && !hasBlank) {
            replaceText(text + QLatin1Char(' '));
        } else if (n >= 9 && n != 10 && hasBlank) {
            timeStart = text.lastIndexOf(QLatin1Char(' ')) + 1;
        }
    }

    // The time part follows the same rules with "." and ":": "14" becomes "14." and "14.30"
    // becomes "14.30.". Time-only boxes treat the whole text this way.
    if (timeStart >= 0 && atEnd) {
        const QString time = text.mid(timeStart);
        if (endsWithFullGroup(time, isTimeSeparator))
            replaceText(text + QLatin1Char('.'));
        else if (endsWithDoubledSeparator(time, isTimeSeparator))
            replaceText(text.left(text.size() - 1));
    }
    // Remembers the text as finally shown, including any separator added here, for the next call.
    remembered = box->text();
}

// ---- Bound controls --------------------------------------------------------------

void ShowLocked(QLineEdit* box, bool locked) {
    if (!box) return;
    const char* const kOwnTip = "ZeltOwnToolTip";
    // The first call stores the box's own tooltip in a dynamic property, so unlocking later
    // restores it rather than the lock message.
    if (!box->property(kOwnTip).isValid()) box->setProperty(kOwnTip, box->toolTip());
    box->setReadOnly(locked);
    // The palette starts from the parent's palette, so unlocking returns the box to its parent's
    // colours. Locking paints the base in the window colour and the text in the disabled text
    // colour.
    QPalette palette = box->parentWidget() ? box->parentWidget()->palette() : QPalette();
    if (locked) {
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        palette.setColor(QPalette::Text, palette.color(QPalette::Disabled, QPalette::Text));
    }
    box->setPalette(palette);
    const QString own = box->property(kOwnTip).toString();
    box->setToolTip(locked ? QStringLiteral("Modificabile solo dall'Amministratore") : own);
}

bool CommitEditingControls(QWidget* window) {
    if (!window) return true;
    const QWidget* focused = window->focusWidget();
    const auto controls = window->findChildren<QWidget*>();
    for (QWidget* control : controls) {
        const QMetaObject* meta = control->metaObject();
        // Panels with a CommitEditingDataControls() slot commit their own controls. A bool result
        // of false stops the whole commit and makes this return false.
        if (const int method = meta->indexOfMethod("CommitEditingDataControls()"); method >= 0) {
            bool written = true;
            if (meta->method(method).returnType() == QMetaType::Bool)
                QMetaObject::invokeMethod(control, "CommitEditingDataControls", Qt::DirectConnection,
                                          Q_RETURN_ARG(bool, written));
            else
                QMetaObject::invokeMethod(control, "CommitEditingDataControls", Qt::DirectConnection);
            // A text that does not convert stops here: its panel showed why
            // and gave it the focus.
            if (!written) return false;
            continue;
        }
        if (!hasProperty(control, "DataField")) continue;
        if (control->property("DataField").toString().isEmpty()) continue;
        const bool changed = control->property("DataChanged").toBool();
        // Controls bound to a field are committed only if they hold the focus or are flagged as
        // changed. Their flag is then cleared so they are not committed twice.
        if (control != focused && !changed) continue;
        if (meta->indexOfMethod("CommitData()") >= 0)
            QMetaObject::invokeMethod(control, "CommitData", Qt::DirectConnection);
        if (hasProperty(control, "DataChanged")) control->setProperty("DataChanged", false);
    }
    return true;
}

// ---- Data sets and look-up lists ----------------------------------------------

std::shared_ptr<datalib::DataSet> GetDataSet(const QString& table) {
    const auto& database = runContext().database;
    // Raises an error rather than returning null when no database is open.
    if (!database)
        RaiseGenericError(QStringLiteral("GetDataSet"), QStringLiteral("Il database non è aperto"));
    return database->Tables(table);
}

namespace {

// The entries of a list box or a combo box.
class LookupList {
  public:
    // Wraps a list widget or a combo box. count and add need valid() to be true, because only one
    // of the two pointers is set.
    explicit LookupList(QWidget* widget)
        : list_(qobject_cast<QListWidget*>(widget)), combo_(qobject_cast<QComboBox*>(widget)) {}
    bool valid() const { return list_ || combo_; }
    int count() const { return list_ ? list_->count() : combo_->count(); }
    void add(const QString& entry) {
        if (list_)
            list_->addItem(entry);
        else
            combo_->addItem(entry);
    }

  private:
    QListWidget* list_;
    QComboBox* combo_;
};

QString andAll(const QStringList& conditions) {
    // Empty or blank conditions are dropped, and the others are parenthesised: {"", "A=1", "B"}
    // gives "(A=1) AND (B)". All empty gives "".
    QStringList parts;
    for (const QString& condition : conditions)
        if (!condition.trimmed().isEmpty()) parts << QLatin1Char('(') + condition + QLatin1Char(')');
    return parts.join(QStringLiteral(" AND "));
}

QString firstLine(const QString& text) {
    // Cuts the text at its first CR or LF, so a code spanning several lines shows only its first
    // line in the list.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n')) return text.left(i);
    return text;
}

}  // namespace

bool FillLookupList(const QString& table, const QString& codeColumn, const QString& typed, QWidget* list,
                    const QString& descColumn, const QString& extraFilter) {
    LookupList entries(list);
    // Returns false for a widget that is neither kind, for an unknown code column, or when no row
    // matches. Entries are appended to those already in the widget.
    if (!entries.valid()) return false;
    const auto dataSet = GetDataSet(table);
    if (!dataSet->ColExist(codeColumn)) return false;

    QString columns = QStringLiteral("DISTINCT ") + codeColumn;
    if (!descColumn.isEmpty()) columns += QLatin1Char(',') + descColumn;
    auto query = dataSet->OpenDataSource(QString(), QString(), columns);
    const QString tableFilter = query->Filter();

    // Codes beginning with the text; then, for 4 characters or more, codes
    // containing it. The table's filter and the caller's stay in both passes.
    query->SetFilter(
        andAll({tableFilter,
                dataSet->BuildFieldCondition(codeColumn, core::Variant(typed), datalib::MatchBeginsWith),
                extraFilter}));
    if (query->DataEmpty() && typed.size() >= 4) {
        query->SetFilter(
            andAll({tableFilter,
                    dataSet->BuildFieldCondition(codeColumn, core::Variant(typed), datalib::MatchContains),
                    extraFilter}));
    }
    if (query->DataEmpty()) return false;

    for (query->RowFirst(); !query->Eof(); query->RowNext()) {
        // After kLookupListMax entries, a " ... " marker is added and reading stops.
        if (entries.count() >= kLookupListMax) {
            entries.add(QStringLiteral(" ... "));
            break;
        }
        QString entry = firstLine(query->ColValueStr(codeColumn));
        // Code and description are joined with " - ", which GetLookupCode splits on.
        if (!descColumn.isEmpty()) entry += QStringLiteral(" - ") + query->ColValueStr(descColumn);
        entries.add(entry);
    }
    return true;
}

QString GetLookupCode(const QString& entry) {
    // Splits at the first " - " and returns the entry whole when it has none.
    const qsizetype separator = entry.indexOf(QStringLiteral(" - "));
    return separator < 0 ? entry : entry.left(separator);
}

// ---- HTML export -------------------------------------------------------------------

bool ExportBrowserToHtml(datalib::DataSource* data, QWidget* parent, QString& fields) {
    // Returns true when there is nothing to export or the operator stopped, and false only when
    // writing or opening the page failed.
    if (!data) return true;
    const int answer =
        platform::messageBox(QStringLiteral("Vuoi modificare la sequenza dei campi per il browser ?"),
                             platform::kYesNo | platform::kQuestion, QString(), parent);
    if (answer == platform::kAnswerYes) {
        // The columns and references of the table, without the row identifiers.
        QStringList available;
        const auto names = data->ColumnNames();
        for (const QString& name : names)
            if (data->tableDef().findColumn(name) || data->tableDef().findReference(name)) available << name;
        // Dismissing the field-sequence editor ends the export without writing a file.
        if (!controls::EditFieldList(parent, available, fields,
                                     QStringLiteral("Esportazione HTML - Selezione Campi")))
            return true;
    }

    // The file is written whole or not at all: a failed or stopped export
    // leaves the previous one in place.
    const QString file = platform::dataFile(QLatin1String(kTableDataFile));
    frmMessage* message = frmMessage::instance();
    message->ShowMsg(QStringLiteral("Esportazione dati in formato HTML..."), parent, -1, -1);
    try {
        data->Export(file, 2, message, fields);
    } catch (const core::AppError& error) {
        frmMessage::Unload();
        // An export cancelled from the message window ends quietly, and no page is opened.
        if (error.cancelled()) return true;
        // A page that could not be written (a full disk) is opened nowhere.
        ShowError(error, QStringLiteral("Esportazione dati non riuscita.\r\r") + error.description(), parent);
        return false;
    }
    frmMessage::Unload();
    return OpenPageInBrowser(file, QStringLiteral("I dati sono stati esportati nel file:"), parent);
}

bool OpenPageInBrowser(const QString& file, const QString& held, QWidget* parent) {
    if (ShellOpenDocument(file)) return true;
    // No program of the desktop took the page (no browser installed): the
    // operator learns where it is, to open it some other way.
    platform::messageBox(QStringLiteral("Impossibile aprire la pagina nel browser Internet: nessun programma "
                                        "del sistema l'ha aperta.\r\r") +
                             held + QStringLiteral("\r") + QDir::toNativeSeparators(file),
                         platform::kOkOnly | platform::kExclamation, QString(), parent);
    return false;
}

// ---- Menu arrays -------------------------------------------------------------------

QAction* AddMenuArrayItem(QMenu* menu, const QString& caption, const QString& tag) {
    if (!menu) return nullptr;
    // The new item's Index is the count of actions that already carry one, so items are numbered
    // 0, 1, 2 in the order they are added and other actions are skipped.
    int index = 0;
    const auto actions = menu->actions();
    for (const QAction* action : actions)
        if (action->property("Index").isValid()) ++index;
    auto* item = new QAction(caption, menu);
    item->setData(tag);
    item->setProperty("Index", index);
    // An item added with an empty tag is shown disabled.
    item->setEnabled(!tag.isEmpty());
    menu->addAction(item);
    return item;
}

}  // namespace startup
