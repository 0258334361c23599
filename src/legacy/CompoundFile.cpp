/*
 * Reads a compound (structured storage) file into memory and exposes its streams through libgsf.
 * The library is loaded from a shared library on first use and reached only through the function
 * pointers gathered by gsf(). The constructor reads the whole file, wraps the bytes in a memory
 * input and opens its root storage; hasStream and stream look up children of that root by name.
 * rewritten walks the whole tree with copyTree into a new in-memory compound file, replacing the
 * contents of root-level streams named in its map, and returns the bytes. Failures are thrown as
 * LegacyError naming the file.
 */
#include "legacy/CompoundFile.h"

#include "legacy/LegacyError.h"

#include <QFile>

// The cast macros of GObject become plain casts; the one type check made goes through the library
// loaded below.
#define G_DISABLE_CAST_CHECKS
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <dlfcn.h>
#include <mutex>

namespace qm::legacy {

namespace {

// This is 512 MiB (536870912 bytes), and a larger file is refused before it is read into memory.
constexpr qint64 kMaxFileSize = qint64(512) << 20;
// Storage nesting deeper than this stops copyTree, which keeps recursion bounded on a damaged
// directory.
constexpr int kMaxStorageDepth = 32;

// libgsf and the GLib libraries it brings (a dozen in all) are loaded when the first 97-2003 deck is
// opened, not when the program starts: most runs never need them, and loading them took a quarter of
// the start-up time of either program.
struct GsfLibrary
{
// Lists every libgsf and GLib function used. It is applied once to declare a pointer per function
// and once to resolve each by name, so a new call needs only a new entry here.
#define QM_GSF_FUNCTIONS(F)                                                                                            \
    F(gsf_init)                                                                                                        \
    F(g_log_set_handler)                                                                                               \
    F(g_object_unref)                                                                                                  \
    F(g_error_free)                                                                                                    \
    F(g_type_check_instance_is_a)                                                                                      \
    F(gsf_infile_get_type)                                                                                             \
    F(gsf_input_size)                                                                                                  \
    F(gsf_input_read)                                                                                                  \
    F(gsf_input_memory_new)                                                                                            \
    F(gsf_infile_msole_new)                                                                                            \
    F(gsf_infile_msole_get_class_id)                                                                                   \
    F(gsf_infile_num_children)                                                                                         \
    F(gsf_infile_name_by_index)                                                                                        \
    F(gsf_infile_child_by_index)                                                                                       \
    F(gsf_infile_child_by_name)                                                                                        \
    F(gsf_outfile_msole_new)                                                                                           \
    F(gsf_outfile_msole_set_class_id)                                                                                  \
    F(gsf_outfile_new_child)                                                                                           \
    F(gsf_output_write)                                                                                                \
    F(gsf_output_close)                                                                                                \
    F(gsf_output_size)                                                                                                 \
    F(gsf_output_memory_new)                                                                                           \
    F(gsf_output_memory_get_bytes)
// Each pointer has the exact type of the declared function, so calls through it are checked
// against the headers.
#define QM_GSF_POINTER(name) decltype(&::name) name = nullptr;
    QM_GSF_FUNCTIONS(QM_GSF_POINTER)
#undef QM_GSF_POINTER
    QString problem; // why the library could not be loaded; empty once it is
};

const GsfLibrary& gsf()
{
    static GsfLibrary api;
    static std::once_flag once;
    // call_once makes the load and gsf_init run only once, even when several threads open decks at
    // the same time. Later calls return the same result, including a failure.
    std::call_once(once, [] {
        // Never unloaded: GLib's type system cannot be loaded twice.
        void* library = dlopen(QM_GSF_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            api.problem = QStringLiteral("the library %1 cannot be loaded (%2)")
                              .arg(QLatin1String(QM_GSF_LIBRARY), QString::fromLocal8Bit(dlerror()));
            return;
        }
// After the first missing symbol the remaining lookups are skipped, so problem names that first
// one.
#define QM_GSF_LOAD(name)                                                                                              \
    if (api.problem.isEmpty()) {                                                                                       \
        api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, #name));                                        \
        if (!api.name)                                                                                                 \
            api.problem = QStringLiteral("the library %1 has no %2").arg(QLatin1String(QM_GSF_LIBRARY), #name);        \
    }
        QM_GSF_FUNCTIONS(QM_GSF_LOAD)
#undef QM_GSF_LOAD
        if (!api.problem.isEmpty())
            return;
        // gsf_init runs only when every pointer has been resolved.
        api.gsf_init();
        // libgsf reports damage it works around on stderr; the outcome reaches the user as an error.
        api.g_log_set_handler(
            "libgsf:msole", GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
            [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    });
    return api;
}

// True when child is a storage (an infile), not a stream.
bool isStorage(GsfInput* child)
{
    const GsfLibrary& g = gsf();
    // Stream children can pass the type check too; their child count is negative, which separates
    // them from storages.
    return g.g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(child), g.gsf_infile_get_type())
        && g.gsf_infile_num_children(GSF_INFILE(child)) >= 0;
}

struct ObjectUnref
{
    void operator()(gpointer p) const
    {
        // The deleter is null-safe, so a libgsf call that returned null can still be held in a
        // GsfPtr.
        if (p)
            gsf().g_object_unref(p);
    }
};
template <typename T> using GsfPtr = std::unique_ptr<T, ObjectUnref>;

// Reads an input to its end; its size was checked against the file it came from.
bool readAll(GsfInput* input, qint64 limit, QByteArray& out)
{
    const gsf_off_t size = gsf().gsf_input_size(input);
    // limit is the size of the whole file, so a stream claiming more than that is rejected before
    // the buffer is allocated.
    if (size < 0 || size > limit)
        return false;
    out.resize(qsizetype(size));
    for (qsizetype at = 0; at < out.size();) {
        // Reads at most 64 KiB (65536 bytes) at a time, so a 150000-byte stream takes reads of
        // 65536, 65536 and 18928. A zero-size stream reads nothing and succeeds.
        const size_t n = size_t(std::min<qsizetype>(out.size() - at, 1 << 16));
        if (!gsf().gsf_input_read(input, n, reinterpret_cast<guint8*>(out.data() + at)))
            return false;
        at += qsizetype(n);
    }
    return true;
}

bool copyTree(GsfInfile* in, GsfOutfile* out, const QHash<QByteArray, QByteArray>* replace, qint64 limit, int depth,
              QString* problem)
{
    if (depth > kMaxStorageDepth) {
        *problem = QStringLiteral("its storages nest too deeply");
        return false;
    }
    guint8 clsid[16];
    // The class id is copied only when the input storage has one.
    if (gsf().gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(in), clsid))
        gsf().gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out), clsid);
    const int n = gsf().gsf_infile_num_children(in);
    for (int i = 0; i < n; ++i) {
        const char* name = gsf().gsf_infile_name_by_index(in, i);
        GsfPtr<GsfInput> child(gsf().gsf_infile_child_by_index(in, i));
        // Both the name and the child are needed before anything is created in the output.
        if (!name || !child) {
            *problem = QStringLiteral("an entry of its directory cannot be read");
            return false;
        }
        const bool storage = isStorage(child.get());
        GsfPtr<GsfOutput> target(gsf().gsf_outfile_new_child(out, name, storage));
        if (!target) {
            *problem = QStringLiteral("the entry \"%1\" cannot be written").arg(QString::fromUtf8(name));
            return false;
        }
        bool ok = true;
        if (storage) {
            // Nested storages get no replacement map, so only streams directly in the root are
            // replaced.
            ok = copyTree(GSF_INFILE(child.get()), GSF_OUTFILE(target.get()), nullptr, limit, depth + 1, problem);
        } else {
            QByteArray data;
            const auto it
                = replace ? replace->constFind(QByteArray(name)) : QHash<QByteArray, QByteArray>::const_iterator();
            // A replacement is looked up by the stream's exact byte name and used instead of
            // reading the original stream.
            if (replace && it != replace->constEnd())
                data = *it;
            else if (!readAll(child.get(), limit, data)) {
                *problem = QStringLiteral("the stream \"%1\" cannot be read").arg(QString::fromUtf8(name));
                ok = false;
            }
            // An empty stream is still created and closed, but nothing is written to it.
            if (ok && !data.isEmpty()
                && !gsf().gsf_output_write(target.get(), size_t(data.size()),
                                           reinterpret_cast<const guint8*>(data.constData()))) {
                *problem = QStringLiteral("the stream \"%1\" cannot be written").arg(QString::fromUtf8(name));
                ok = false;
            }
        }
        // The output child is closed even after a failure, and the ok test keeps the first problem
        // message instead of overwriting it.
        if (!gsf().gsf_output_close(target.get()) && ok) {
            *problem = QStringLiteral("the entry \"%1\" cannot be completed").arg(QString::fromUtf8(name));
            ok = false;
        }
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

struct CompoundFile::Gsf
{
    // root is declared after input, so it is released first. input reads m_bytes in place, so
    // m_bytes must stay unchanged while these objects live.
    GsfPtr<GsfInput> input;
    GsfPtr<GsfInfile> root;
};

CompoundFile::CompoundFile(const QString& path)
    : m_path(path)
    , m_gsf(std::make_unique<Gsf>())
{
    // A library that failed to load is reported before the file is opened.
    if (const QString& problem = gsf().problem; !problem.isEmpty())
        throw LegacyError::fail(path, problem);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw LegacyError::fail(path, f.errorString().toLower());
    // The size is checked before readAll, so an oversized file is never loaded.
    if (f.size() > kMaxFileSize)
        throw LegacyError::fail(path, QStringLiteral("larger than %1 MiB").arg(kMaxFileSize >> 20));
    m_bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw LegacyError::fail(path, f.errorString().toLower());
    m_gsf->input.reset(
        gsf().gsf_input_memory_new(reinterpret_cast<const guint8*>(m_bytes.constData()), m_bytes.size(), FALSE));
    GError* error = nullptr;
    // A null input skips parsing and reaches the error below with no GError, which gives "unknown
    // reason".
    m_gsf->root.reset(m_gsf->input ? gsf().gsf_infile_msole_new(m_gsf->input.get(), &error) : nullptr);
    if (!m_gsf->root) {
        const QString why = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown reason");
        if (error)
            gsf().g_error_free(error);
        throw LegacyError::fail(path, QStringLiteral("not a readable compound file (%1)").arg(why));
    }
}

CompoundFile::~CompoundFile() = default;

bool CompoundFile::hasStream(const char* name) const
{
    GsfPtr<GsfInput> child(gsf().gsf_infile_child_by_name(m_gsf->root.get(), name));
    // A storage with that name counts as absent.
    return child && !(isStorage(child.get()));
}

QByteArray CompoundFile::stream(const char* name) const
{
    GsfPtr<GsfInput> child(gsf().gsf_infile_child_by_name(m_gsf->root.get(), name));
    QByteArray data;
    // A missing child and an unreadable or oversized stream give the same error.
    if (!child || !readAll(child.get(), m_bytes.size(), data))
        throw LegacyError::fail(m_path,
                                QStringLiteral("its \"%1\" stream cannot be read").arg(QString::fromLatin1(name)));
    return data;
}

QByteArray CompoundFile::rewritten(const QHash<QByteArray, QByteArray>& streams) const
{
    GsfPtr<GsfOutput> memory(gsf().gsf_output_memory_new());
    GsfPtr<GsfOutfile> out(gsf().gsf_outfile_msole_new(memory.get()));
    QString problem;
    // Streams are read afresh from the same bytes (a cursor per child), so this may run more than once.
    const bool ok = copyTree(m_gsf->root.get(), out.get(), &streams, m_bytes.size(), 0, &problem);
    // The outfile is closed whether or not the copy succeeded, and a copy failure is reported
    // ahead of a close failure.
    const bool closed = gsf().gsf_output_close(GSF_OUTPUT(out.get()));
    if (!ok)
        throw LegacyError::fail(m_path, problem);
    if (!closed)
        throw LegacyError::fail(m_path, QStringLiteral("the new compound file cannot be completed"));
    const gsf_off_t size = gsf().gsf_output_size(memory.get());
    const guint8* bytes = gsf().gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.get()));
    // The bytes are copied into the QByteArray before the memory output is released at the end of
    // the call.
    return QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size));
}

} // namespace qm::legacy
