/*
 * Tells what kind of program a path holds, finds a desktop entry's name and icon, and starts
 * programs. Classification goes from cheap to costly: file type, extension, executable bit and
 * name, and only then the file's header. Desktop entries are loaded through GIO afresh in each
 * function, so no state is kept between calls. Other programs are spawned directly in a session of
 * their own. A failed start gives an empty optional and fills the Error if the caller passed one.
 */
#include "Platform/System/LocalProgram.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gio/gio.h>
#include <giomm/desktopappinfo.h>
#include <giomm/init.h>
#include <glibmm/miscutils.h>
#include <initializer_list>
#include <signal.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace Platform::LocalProgram {

namespace {

// Gives the extension with its dot, so "Tool.AppImage" becomes ".appimage", and an empty string
// when there is none. The unsigned char parameter matters: tolower is undefined for negative
// values, which bytes beyond ASCII can be as plain char.
std::string loweredExtension(const std::string &path)
{
    std::string extension = fs::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Whether an ELF file of this machine's byte order is a shared library rather than a program:
// position-independent code that neither asks for an interpreter nor marks itself as a
// (static) position-independent executable. Anything it cannot read counts as a program.
template <typename Header, typename ProgramHeader, typename Dynamic> bool isSharedLibrary(std::ifstream &file)
{
    Header header{};
    // The caller has already read the identification bytes, hence the seek back to 0. Libraries
    // and position-independent programs share ET_DYN, so any other type is settled here. The entry
    // size must match the struct because the loop steps by it.
    if (!file.seekg(0) || !file.read(reinterpret_cast<char *>(&header), sizeof header) || header.e_type != ET_DYN ||
        header.e_phentsize != sizeof(ProgramHeader))
        return false;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        ProgramHeader segment{};
        // With a 64-byte header followed directly by 56-byte entries, entry 2 is read at 64 + 2 ×
        // 56 = 176.
        if (!file.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof segment)) ||
            !file.read(reinterpret_cast<char *>(&segment), sizeof segment))
            return false;
        if (segment.p_type == PT_INTERP)
            return false;
        if (segment.p_type != PT_DYNAMIC)
            continue;
        // Only whole entries are read: a segment of 40 bytes holds two of 16, and the last 8 are
        // left alone. DT_NULL ends the list earlier.
        for (std::uint64_t offset = 0; offset + sizeof(Dynamic) <= segment.p_filesz; offset += sizeof(Dynamic)) {
            Dynamic entry{};
            if (!file.seekg(static_cast<std::streamoff>(segment.p_offset + offset)) ||
                !file.read(reinterpret_cast<char *>(&entry), sizeof entry) || entry.d_tag == DT_NULL)
                break;
            // A static position-independent program asks for no interpreter, so this flag is what
            // tells it from a library.
            if (entry.d_tag == DT_FLAGS_1 && (entry.d_un.d_val & DF_1_PIE))
                return false;
        }
    }
    return true;
}

// A shared library's name: "libfoo.so" or "libfoo.so.1.2". Some libraries also run (the C
// library prints its version), yet nobody means one as a program.
bool namedAsSharedLibrary(const std::string &path)
{
    const std::string name = fs::path(path).filename().string();
    // Each ".so" is tried, since the first may be part of a longer word: in "x.sound.so" it leaves
    // "und.so", which fails, and the second leaves nothing, which matches. "libfoo.so.1.2" leaves
    // ".1.2" and matches too, while "libfoo.so.conf" does not.
    for (auto at = name.find(".so"); at != std::string::npos; at = name.find(".so", at + 1)) {
        const std::string_view rest = std::string_view(name).substr(at + 3);
        if (rest.empty() ||
            (rest.size() > 1 && rest[0] == '.' && rest.find_first_not_of("0123456789.") == std::string_view::npos))
            return true;
    }
    return false;
}

// An ELF program or a script with an interpreter line: what exec can start.
bool looksRunnable(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::array<char, EI_NIDENT> head{};
    // Too short for the ELF magic, but a script of two or three bytes can still carry its "#!".
    if (!file.read(head.data(), 4))
        return file.gcount() >= 2 && head[0] == '#' && head[1] == '!';
    if (head[0] == '#' && head[1] == '!')
        return true;
    if (std::memcmp(head.data(), ELFMAG, SELFMAG) != 0)
        return false;
    if (!file.read(head.data() + 4, EI_NIDENT - 4))
        return true;
    // The headers are read straight into structs, so their fields make sense only in this
    // machine's byte order. A file of the other order is not looked into and counts as a program.
    const bool nativeOrder = head[EI_DATA] == (std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB);
    if (!nativeOrder)
        return true;
    if (head[EI_CLASS] == ELFCLASS64)
        return !isSharedLibrary<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn>(file);
    if (head[EI_CLASS] == ELFCLASS32)
        return !isSharedLibrary<Elf32_Ehdr, Elf32_Phdr, Elf32_Dyn>(file);
    return true;
}

// Null when the file is no valid application entry (or its TryExec is missing).
Glib::RefPtr<Gio::DesktopAppInfo> loadEntry(const std::string &path)
{
    // giomm must be initialised before its classes are used; repeated calls do nothing.
    Gio::init();
    try {
        return Gio::DesktopAppInfo::create_from_filename(path);
    } catch (const Glib::Error &) {
        return {};
    }
}

// Code 1 stands for a file that is no launchable entry, 3 for a start that failed.
Error programError(int code, const std::string &message)
{
    return Error{"Workspace", code, message, {}};
}

} // namespace

Kind kindOf(const std::string &path)
{
    // stat follows links, so a link to a program is judged by its target's type, while the
    // extension and name are taken from the path as given.
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return Kind::None;
    const std::string extension = loweredExtension(path);
    if (extension == ".desktop") {
        const auto entry = loadEntry(path);
        // The executable bit is not asked of a desktop entry; it has to load, not be hidden and
        // have a command line.
        return entry && !entry->is_hidden() && !entry->get_commandline().empty() ? Kind::DesktopEntry
                                                                                 : Kind::None;
    }
    // The file is opened last, once the executable bit and the name have passed.
    if (access(path.c_str(), X_OK) != 0 || namedAsSharedLibrary(path) || !looksRunnable(path))
        return Kind::None;
    return extension == ".appimage" ? Kind::AppImage : Kind::Executable;
}

std::string displayName(const std::string &path)
{
    if (loweredExtension(path) != ".desktop")
        return {};
    const auto entry = loadEntry(path);
    return entry ? std::string(entry->get_name()) : std::string();
}

std::optional<std::string> iconFile(const std::string &path, int side)
{
    if (loweredExtension(path) != ".desktop")
        return std::nullopt;
    const auto entry = loadEntry(path);
    const std::string icon = entry ? entry->get_string("Icon").raw() : std::string();
    if (icon.empty())
        return std::nullopt;
    // With an error code the checks below do not throw; a file that cannot be looked at counts as
    // not there.
    std::error_code error;
    if (fs::path(icon).is_absolute())
        return fs::is_regular_file(icon, error) ? std::optional(icon) : std::nullopt;
    // A relative path is neither usable as written nor a theme name, and joined to the folders
    // below, "../x" would lead out of them.
    if (icon.find('/') != std::string::npos)
        return std::nullopt;
    // The user's own folder goes first, so at the same size its picture wins over the system's.
    std::vector<fs::path> folders{Glib::get_user_data_dir()};
    for (const auto &folder : Glib::get_system_data_dirs())
        folders.emplace_back(folder);
    // Candidates are only collected at first, the best ones in front; the disk is searched in the
    // last loop, which takes the first regular file. The order of the add calls is therefore the
    // order of preference.
    std::vector<fs::path> candidates;
    // The extension is appended, not replaced, or "org.example.Tool" would become
    // "org.example.png". The empty one serves an Icon already written with its extension, such as
    // "tool.png".
    const auto add = [&](const fs::path &named, std::initializer_list<const char *> extensions) {
        for (const char *extension : extensions)
            candidates.push_back(named.string() + extension);
    };
    // Both size loops rely on this ascending order. For a side of 100 the first adds 128, 256 and
    // 512, the reversed one 96, 64 and 48; a size equal to the side belongs to the first.
    constexpr std::array sizes{48, 64, 96, 128, 256, 512};
    const auto addSize = [&](int size) {
        const std::string named = std::to_string(size) + "x" + std::to_string(size);
        for (const auto &folder : folders)
            add(folder / "icons/hicolor" / named / "apps" / icon, {".png", ""});
    };
    // As icon themes choose: the theme's picture of the size shown or larger, the nearest first,
    // from any data folder; else its drawing, sharp at any size; only then a smaller picture,
    // the largest first, which shows blurred.
    for (const int size : sizes)
        if (size >= side)
            addSize(size);
    for (const auto &folder : folders)
        add(folder / "icons/hicolor/scalable/apps" / icon, {".svg", ""});
    for (auto size = sizes.rbegin(); size != sizes.rend(); ++size)
        if (*size < side)
            addSize(*size);
    for (const auto &folder : folders)
        add(folder / "pixmaps" / icon, {".png", ".svg", ".xpm", ""});
    add(fs::path(path).parent_path() / icon, {".png", ".svg", ".xpm", ""});
    for (const auto &candidate : candidates)
        if (fs::is_regular_file(candidate, error))
            return candidate.string();
    return std::nullopt;
}

std::optional<pid_t> launchDesktopEntry(const std::string &path, const std::vector<std::string> &arguments,
                                        Error *error)
{
    // Going through kindOf refuses entries that load but are hidden or have no command line.
    const auto entry = kindOf(path) == Kind::DesktopEntry ? loadEntry(path) : nullptr;
    if (!entry) {
        if (error)
            *error = programError(1, "\u201c" + path + "\u201d is not a launchable desktop entry");
        return std::nullopt;
    }
    // GIO runs the Exec line (field codes, Path, Terminal) and tells the process id.
    GAppLaunchContext *context = g_app_launch_context_new();
    // Stays 0 when no process id is told, which still counts as a successful start.
    pid_t started = 0;
    g_signal_connect(context, "launched",
                     G_CALLBACK(+[](GAppLaunchContext *, GAppInfo *, GVariant *platformData, gpointer data) {
                         gint32 pid = 0;
                         if (platformData && g_variant_lookup(platformData, "pid", "i", &pid))
                             *static_cast<pid_t *>(data) = pid;
                     }),
                     &started);
    GList *uris = nullptr;
    for (const auto &argument : arguments) {
        // The entry takes files as URIs; a plain path becomes one.
        gchar *uri =
            argument.rfind('/', 0) == 0 ? g_filename_to_uri(argument.c_str(), nullptr, nullptr) : nullptr;
        uris = g_list_append(uris, uri ? uri : g_strdup(argument.c_str()));
    }
    GError *launchError = nullptr;
    const gboolean ok = g_app_info_launch_uris(G_APP_INFO(entry->gobj()), uris, context, &launchError);
    g_list_free_full(uris, g_free);
    g_object_unref(context);
    if (!ok) {
        if (error)
            *error = programError(3, std::string("The application could not be started: ") +
                                         (launchError ? launchError->message : "unknown error"));
        if (launchError)
            g_error_free(launchError);
        return std::nullopt;
    }
    return started;
}

std::optional<pid_t> spawnInOwnSession(const std::string &program, const std::vector<std::string> &arguments,
                                       const std::string &folder, Error *error)
{
    // posix_spawn starts the child without copying our page tables (a fork of a large client
    // took tens of milliseconds on the main thread).
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // No input, and none of our descriptors beyond the standard three.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // The child changes folder before it executes the program, so a relative program path would be
    // looked up from the new folder.
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The signal mask and ignored signals survive an exec. The empty mask and the default SIGPIPE
    // keep the child from starting with signals blocked or SIGPIPE ignored because of our own
    // settings.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // An attribute set above takes effect only if its flag is given here.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The casts only satisfy the signature: the strings are not written to, and they outlive the
    // call. The program's path doubles as argv[0], and the list must end with a null pointer.
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const auto &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number and does not promise to set errno, so the message is
    // made from the result.
    const int failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        if (error)
            *error = programError(3, std::string("The application could not be started: Failed to execute child process \u201c") +
                                         program + "\u201d (" + std::strerror(failed) + ")");
        return std::nullopt;
    }
    return pid;
}

} // namespace Platform::LocalProgram
