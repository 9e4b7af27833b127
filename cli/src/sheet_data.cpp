/*
 * Turns the description of a finished sheet into JSON text: a frames part, then a meta part about
 * the sheet as a whole. SheetDataJson joins the outer text by hand, while Qt serialises each frame
 * object, each key and the meta object, so escaping stays with Qt. For the keyed layout UniqueKeys
 * must see all names before the first frame is written.
 */
#include "sheet_data.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QJsonValue>

namespace {

QJsonObject Rect(const TRect& r)
{
    return {{"x", r.Left}, {"y", r.Top}, {"w", qint64(r.Width())}, {"h", qint64(r.Height())}};
}

QJsonObject Size(int w, int h) { return {{"w", w}, {"h", h}}; }

QJsonObject FrameObject(const TSheetFrame& f, int duration, bool withName)
{
    QJsonObject o;
    if (withName)
        o.insert("filename", f.Name);
    o.insert("frame", Rect(f.OnSheet));
    o.insert("rotated", false);
    // Stays false for a cropped sheet too; the crop shows only in spriteSourceSize against
    // sourceSize.
    o.insert("trimmed", false);
    o.insert("spriteSourceSize", Rect(f.InSource));
    o.insert("sourceSize", Size(f.SourceWidth, f.SourceHeight));
    o.insert("duration", duration);
    return o;
}

}  // namespace

// Returns one key per name, in the same order. For a, a, a-2 the second a cannot take a-2, which
// the third frame owns, so it becomes a-3 and the result is a, a-3, a-2.
std::vector<QString> UniqueKeys(const std::vector<QString>& names)
{
    QSet<QString> taken(names.begin(), names.end());
    QSet<QString> used;
    std::vector<QString> keys;
    keys.reserve(names.size());
    for (const QString& name : names) {
        QString key = name;
        if (used.contains(key)) {
            for (int n = 2;; ++n) {
                key = QString("%1-%2").arg(name).arg(n);
                if (!taken.contains(key) && !used.contains(key))
                    break;
            }
        }
        used.insert(key);
        keys.push_back(key);
    }
    return keys;
}

static QByteArray Compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// A string as a JSON literal, escaped by Qt's own writer.
static QByteArray Literal(const QString& s)
{
    // A QJsonDocument holds an array or an object, not a bare string, so the string is wrapped in
    // an array and the two brackets are cut off: ["walk-1"] is 10 bytes, of which the middle 8 are
    // kept.
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

QByteArray SheetDataJson(const TSheetData& data, TSheetDataFormat format)
{
    // Written piece by piece so the frames keep the set's order in both
    // layouts (a QJsonObject would sort the keyed layout by name, and an
    // engine plays the frames in the order it reads them).
    std::vector<QString> keys;
    if (format == TSheetDataFormat::Hash) {
        std::vector<QString> names;
        for (const TSheetFrame& f : data.Frames)
            names.push_back(f.Name);
        keys = UniqueKeys(names);
    }
    QByteArray out = format == TSheetDataFormat::Array ? "{\"frames\": [\n" : "{\"frames\": {\n";
    for (size_t i = 0; i < data.Frames.size(); ++i) {
        out += "  ";
        if (format == TSheetDataFormat::Hash)
            out += Literal(keys[i]) + ": ";
        out += Compact(FrameObject(data.Frames[i], data.Duration, true));
        // JSON allows no comma after the last entry. With no frames the loop is skipped and the
        // brackets close around nothing, which is still valid.
        out += i + 1 < data.Frames.size() ? ",\n" : "\n";
    }
    out += format == TSheetDataFormat::Array ? "],\n" : "},\n";
    const QJsonObject meta{{"app", "quarn-cli"},
                           {"version", QCoreApplication::applicationVersion()},
                           {"image", data.Image},
                           {"format", "RGBA8888"},
                           {"size", Size(data.Width, data.Height)},
                           {"scale", "1"}};
    out += "\"meta\": " + Compact(meta) + "\n}\n";
    return out;
}
