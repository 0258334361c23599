#pragma once

#include <QByteArrayView>
#include <QString>

class QFile;

namespace qm::presentation {

// What a file holds, judged by its content alone (never by its name).
enum class FileKind {
    Ooxml, // a zip archive holding "[Content_Types].xml": an Open Packaging Conventions package
    OpenDocument, // an OpenDocument presentation: a zip archive whose "mimetype" names one, or a flat XML file
    LegacyPowerPoint, // an OLE2 compound file with a "PowerPoint Document" or "PP40" stream
    Encrypted, // an encrypted OOXML package, or a legacy deck whose content is encrypted
    NotPresentation, // anything else, including unreadable and damaged files
};

// Sniffs path: reads the zip directory or, for an OLE2 compound file, the stream names of its root
// storage (and the first bytes of its "Current User" stream). Never throws; bounded work on any input.
// detail, when given, receives a short phrase that reads after "it is" in a message ("an OLE2
// compound file with an \"EncryptedPackage\" stream", "not a zip archive", "not a regular file").
FileKind detectFileKind(const QString& path, QString* detail = nullptr);
// The same for a file already open for reading (its position moves). Never throws.
FileKind detectFileKind(QFile& file, QString* detail = nullptr);
// True when path is a regular file that begins like an OLE2 compound file (a 97-2003 deck or an
// encrypted package): what needs detectFileKind's closer look before a zip engine sees it. Reads 8
// bytes; never throws.
bool isCompoundFile(const QString& path);
// True when path is a regular file that begins as an OpenDocument presentation does: a zip archive
// whose first entry is "mimetype", stored, naming a presentation or presentation template, or an XML
// file whose root element is office:document with such an office:mimetype. Reads at most 64 KiB;
// never throws.
bool isOpenDocument(const QString& path);

// True for the media type of an OpenDocument presentation or presentation template.
bool isOdfPresentationType(QByteArrayView type);

} // namespace qm::presentation
