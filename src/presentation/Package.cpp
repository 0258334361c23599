#include "presentation/Package.h"

#include "common/FileIdentity.h"

#include "presentation/Deck.h"
#include "presentation/Xml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <zip.h>

namespace qm::presentation {

namespace {

QString zipErrorText(zip_error_t* error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    QString text = zipErrorText(&error);
    zip_error_fini(&error);
    return text;
}

// The part a relationship target names, relative to the folder of sourcePart ("" for the package).
QString resolveTarget(const QString& sourcePart, const QString& target)
{
    QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    const qsizetype cut = decoded.indexOf(QLatin1Char('#'));
    if (cut >= 0) {
        decoded.truncate(cut);
    }
    QString combined;
    if (decoded.startsWith(QLatin1Char('/'))) {
        combined = decoded;
    } else {
        const qsizetype slash = sourcePart.lastIndexOf(QLatin1Char('/'));
        combined = (slash >= 0 ? sourcePart.left(slash + 1) : QString()) + decoded;
    }
    QStringList out;
    for (const QString& segment : combined.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment == QLatin1String("..")) {
            if (!out.isEmpty()) {
                out.removeLast();
            }
        } else if (segment != QLatin1String(".")) {
            out << segment;
        }
    }
    return out.join(QLatin1Char('/'));
}

QString relationshipsPartOf(const QString& sourcePart)
{
    const qsizetype slash = sourcePart.lastIndexOf(QLatin1Char('/'));
    return sourcePart.left(slash + 1) + QLatin1String("_rels/") + sourcePart.mid(slash + 1) + QLatin1String(".rels");
}

} // namespace

Package::Package(const QString& path)
    : m_path(path)
{
    int code = 0;
    // A deck of ordinary size is read whole, once: its parts are then inflated from memory instead of
    // with a seek and read per entry, which is most of the cost of reaching every place. A larger one
    // (media) is read from the file as needed.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxBufferedSize) {
        m_data = file.readAll();
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(m_data.constData(), zip_uint64_t(m_data.size()), 0, &error);
        m_zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
        if (!m_zip) {
            code = zip_error_code_zip(&error);
            zip_source_free(source);
        }
        zip_error_fini(&error);
    } else {
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    }
    if (m_zip) {
        return;
    }
    m_data.clear();
    switch (code) {
    case ZIP_ER_NOZIP: {
        QFile file(path);
        const bool looksLikeZip = file.open(QIODevice::ReadOnly) && file.read(2) == "PK";
        throw error(looksLikeZip
                        ? QStringLiteral("a truncated or damaged zip archive (its central directory is missing)")
                        : QStringLiteral("not a zip archive"));
    }
    case ZIP_ER_INCONS:
        throw error(QStringLiteral("a damaged zip archive (%1)").arg(zipErrorText(code)));
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        throw error(QStringLiteral("cannot be read (%1)").arg(zipErrorText(code)));
    default:
        throw error(QStringLiteral("cannot be opened as a zip archive (%1)").arg(zipErrorText(code)));
    }
}

Package::~Package()
{
    if (m_zip) {
        zip_discard(m_zip);
    }
}

PresentationError Package::error(const QString& problem) const
{
    return PresentationError::fail(m_path, problem);
}

qint64 Package::locate(const QString& name) const
{
    const QByteArray utf8 = name.toUtf8();
    zip_int64_t index = zip_name_locate(m_zip, utf8.constData(), 0);
    if (index < 0) {
        // Part names compare without regard to case (Open Packaging Conventions).
        index = zip_name_locate(m_zip, utf8.constData(), ZIP_FL_NOCASE);
    }
    return index;
}

bool Package::hasPart(const QString& name) const
{
    return !name.isEmpty() && locate(name) >= 0;
}

QByteArray Package::read(const QString& name) const
{
    const qint64 index = locate(name);
    if (index < 0) {
        throw error(QStringLiteral("no part %1").arg(name));
    }
    zip_stat_t st;
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        throw error(QStringLiteral("damaged entry %1 (%2)").arg(name, zipErrorText(zip_get_error(m_zip))));
    }
    const auto tooLarge = [&] {
        return error(
            QStringLiteral("part %1 inflates to more than %2 MiB, which is refused").arg(name).arg(kMaxPartSize >> 20));
    };
    if (st.size > zip_uint64_t(kMaxPartSize)) {
        throw tooLarge();
    }
    zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file) {
        throw error(QStringLiteral("part %1 cannot be read (%2)").arg(name, zipErrorText(zip_get_error(m_zip))));
    }
    // Read at most one byte past the declared size, so that a lying size cannot make us inflate more.
    const qint64 cap = qint64(st.size) + 1;
    QByteArray data(cap, Qt::Uninitialized);
    qint64 total = 0;
    while (total < cap) {
        const zip_int64_t got = zip_fread(file, data.data() + total, zip_uint64_t(cap - total));
        if (got < 0) {
            const QString why = zipErrorText(zip_file_get_error(file));
            zip_fclose(file);
            throw error(QStringLiteral("damaged part %1 (%2)").arg(name, why));
        }
        if (got == 0) {
            break;
        }
        total += got;
    }
    zip_fclose(file);
    if (total != qint64(st.size)) {
        throw error(
            QStringLiteral("damaged part %1 (its size differs from the size recorded in the archive)").arg(name));
    }
    data.truncate(total);
    return data;
}

std::vector<Relationship> Package::relationships(const QString& sourcePart) const
{
    std::vector<Relationship> result;
    const QString relsName = relationshipsPartOf(sourcePart);
    if (!hasPart(relsName)) {
        return result;
    }
    QString problem;
    const auto rels = xml::Part::parse(read(relsName), &problem);
    if (!rels) {
        throw error(QStringLiteral("relationships part %1 %2").arg(relsName, problem));
    }
    for (pugi::xml_node r = rels->root().first_child(); r; r = r.next_sibling()) {
        if (!xml::is(r, xml::Ns::PackageRelationships, "Relationship")) {
            continue;
        }
        Relationship rel;
        rel.id = QString::fromUtf8(r.attribute("Id").value());
        rel.type = QString::fromUtf8(r.attribute("Type").value());
        if (QLatin1String(r.attribute("TargetMode").value()) != QLatin1String("External")) {
            rel.target = resolveTarget(sourcePart, QString::fromUtf8(r.attribute("Target").value()));
        }
        result.push_back(rel);
    }
    return result;
}

void Package::saveAs(const QString& path, const QHash<QString, QByteArray>& changed) const
{
    const auto fail = [&](const QString& problem) {
        return PresentationError::fail(path, QStringLiteral("cannot be saved (%1)").arg(problem));
    };
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists()) {
        throw fail(QStringLiteral("the folder %1 does not exist").arg(QDir::toNativeSeparators(folder.filePath())));
    }
    if (!folder.isDir()) {
        throw fail(QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(folder.filePath())));
    }
    if (target.isDir()) {
        throw fail(QStringLiteral("it is a folder"));
    }
    if (isSameFile(path, m_path)) {
        throw fail(QStringLiteral("it is the source file %1, which is never overwritten")
                       .arg(QDir::toNativeSeparators(m_path)));
    }

    int code = 0;
    zip_t* out = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!out) {
        throw fail(zipErrorText(code));
    }
    const auto abandon = [&](const QString& problem) {
        zip_discard(out); // nothing has been written yet: libzip writes only on close
        return fail(problem);
    };
    // Changed parts by entry index: a part may be named in another letter case than its entry.
    QHash<zip_int64_t, const QByteArray*> editedAt;
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        const qint64 index = locate(it.key());
        if (index < 0) {
            throw abandon(QStringLiteral("the package has no part %1").arg(it.key()));
        }
        editedAt.insert(index, &it.value());
    }
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* rawName = zip_get_name(m_zip, zip_uint64_t(i), 0);
        zip_stat_t st;
        if (!rawName || zip_stat_index(m_zip, zip_uint64_t(i), 0, &st) != 0) {
            throw abandon(zipErrorText(zip_get_error(m_zip)));
        }
        const QString name = QString::fromUtf8(rawName);
        const QByteArray* edited = editedAt.value(i);
        zip_source_t* source = nullptr;
        if (edited) {
            source = zip_source_buffer(out, edited->constData(), zip_uint64_t(edited->size()), 0);
        } else {
            // start 0 and length -1: the compressed data is copied as it is, never recompressed.
            source = zip_source_zip(out, m_zip, zip_uint64_t(i), 0, 0, -1);
        }
        if (!source) {
            throw abandon(QStringLiteral("%1: %2").arg(name, zipErrorText(zip_get_error(out))));
        }
        const zip_int64_t added = zip_file_add(out, rawName, source, ZIP_FL_ENC_UTF_8);
        if (added < 0) {
            const QString why = zipErrorText(zip_get_error(out));
            zip_source_free(source);
            throw abandon(QStringLiteral("%1: %2").arg(name, why));
        }
        const auto index = zip_uint64_t(added);
        if (edited) {
            zip_set_file_compression(out, index, ZIP_CM_DEFLATE, 0);
        } else if (st.valid & ZIP_STAT_COMP_METHOD) {
            // Keep the method (a stored entry stays stored); one libzip cannot write is decompressed
            // and deflated instead.
            zip_set_file_compression(out, index, st.comp_method, 0);
        }
        if (st.valid & ZIP_STAT_MTIME) {
            zip_file_set_mtime(out, index, st.mtime, 0);
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(m_zip, zip_uint64_t(i), 0, &opsys, &attributes) == 0) {
            zip_file_set_external_attributes(out, index, 0, opsys, attributes);
        }
    }
    if (zip_close(out) != 0) {
        // libzip removes its temporary file when writing fails.
        throw abandon(zipErrorText(zip_get_error(out)));
    }
}

} // namespace qm::presentation
