/*
 * Turns places into their report names and reads a scope list back into a set of places.
 * parseScope compares each trimmed, lower-cased entry with placeName of every entry in kAllPlaces,
 * so both directions rest on one naming table.
 */
#include "presentation/Scope.h"

namespace qm::presentation {

QString placeName(Place place)
{
    switch (place) {
    case Place::Frames:
        return QStringLiteral("frames");
    case Place::Groups:
        return QStringLiteral("groups");
    case Place::Tables:
        return QStringLiteral("tables");
    case Place::Notes:
        return QStringLiteral("notes");
    case Place::Masters:
        return QStringLiteral("masters");
    case Place::Charts:
        return QStringLiteral("charts");
    case Place::SmartArt:
        return QStringLiteral("smartart");
    }
    return {};
}

bool parseScope(const QString& list, Places& scope, QString* error)
{
    // "all" is recognised only as the whole list, case-insensitively; in "all, notes" the entry
    // "all" matches no place name and the parse fails.
    if (list.trimmed().compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
        scope = everyPlace();
        return true;
    }
    Places out;
    for (const QString& raw : list.split(QLatin1Char(','))) {
        const QString name = raw.trimmed().toLower();
        bool known = false;
        for (const Place p : kAllPlaces) {
            if (name == placeName(p)) {
                out |= p;
                known = true;
            }
        }
        // An empty entry, as in "" or "frames,", is reported as an empty name; any other unmatched
        // entry is quoted trimmed but with its original case.
        if (!known) {
            if (error)
                *error = name.isEmpty() ? QStringLiteral("an empty place name in \"%1\"").arg(list)
                                        : QStringLiteral("unknown place \"%1\" (known: all, frames, groups, tables, "
                                                         "notes, masters, charts, smartart)")
                                              .arg(raw.trimmed());
            return false;
        }
    }
    // scope is written only here, after every entry was known, so a failed parse leaves the
    // caller's scope as it was.
    scope = out;
    return true;
}

} // namespace qm::presentation
