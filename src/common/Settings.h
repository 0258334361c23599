#pragma once

#include <QString>

// The per-user settings store: text values under organisation "Marrowind", group "Quillmere",
// kept in $XDG_CONFIG_HOME/Marrowind.conf.
namespace qm {

// The stored value, or the default when the key is absent (nothing is written back).
QString ReadSetting(const QString& key, const QString& defaultValue);
// Stores the value at once. Throws qm::Error when the store cannot be written.
void WriteSetting(const QString& key, const QString& value);

// Tolerant conversions of stored texts. Both throw qm::Error for text they cannot convert.
// A whole number accepts any numeric text (rounded half to even, as the original store did).
int toWholeNumber(const QString& text);
// A Boolean accepts "True" / "False" (any letter case) or a number: 0 false, anything else true.
bool toBoolean(const QString& text);
inline QString fromBoolean(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace qm
