/*
 * Reads and writes text values through QSettings in the native format at user scope, every key
 * under one group, and converts stored text to whole numbers and Booleans, throwing qm::Error with
 * a readable description when it cannot.
 */
#include "Settings.h"

#include "Error.h"

#include <QSettings>
#include <cmath>
#include <limits>

namespace qm {

namespace {
constexpr char Organisation[] = "Marrowind";
constexpr char Group[] = "Quillmere";

QString groupKey(const QString& key)
{
    return QString::fromLatin1(Group) + u'/' + key;
}

QSettings store()
{
    // A fresh QSettings for each call; WriteSetting syncs before reading the status so that a
    // failed write shows at once.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(Organisation));
}

QString mismatch(const QString& text, const char* what)
{
    return QStringLiteral("Type mismatch: the stored value \"%1\" is not %2").arg(text, QString::fromLatin1(what));
}

bool parseNumber(const QString& text, double& value)
{
    bool ok = false;
    // Surrounding white space is ignored, and a non-finite result is refused by the isfinite test.
    value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}
} // namespace

QString ReadSetting(const QString& key, const QString& defaultValue)
{
    const QVariant v = store().value(groupKey(key));
    return v.isValid() ? v.toString() : defaultValue;
}

void WriteSetting(const QString& key, const QString& value)
{
    QSettings s = store();
    s.setValue(groupKey(key), value);
    s.sync();
    if (s.status() != QSettings::NoError)
        throw Error(QStringLiteral("The setting \"%1\" could not be written to %2").arg(key, s.fileName()));
}

int toWholeNumber(const QString& text)
{
    double v = 0;
    if (!parseNumber(text, v))
        throw Error(mismatch(text, "a whole number"));
    // nearbyint follows the current rounding mode, by default half to even: "2.5" gives 2 and
    // "3.5" gives 4.
    v = std::nearbyint(v);
    // The range test comes after rounding, so "2147483647.4" is accepted as 2147483647.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw Error(QStringLiteral("Overflow: the stored value \"%1\" is too large").arg(text));
    return static_cast<int>(v);
}

bool toBoolean(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(u"True", Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(u"False", Qt::CaseInsensitive) == 0)
        return false;
    double v = 0;
    if (!parseNumber(t, v))
        throw Error(mismatch(text, "True, False or a number"));
    // Any nonzero number counts as true, so "0.5" and "-1" both give true.
    return v != 0;
}

} // namespace qm
