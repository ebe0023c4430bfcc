#include <host/HostConfinedPlace.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <deque>
#include <utility>

namespace host {

namespace {

    // More links than this on one walk is a loop.
    constexpr int kMostLinks = 40;

    int OpenFolder(int at, const char* name, int follow)
    {
        int fd;
        do {
            fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | follow);
        } while (fd < 0 && errno == EINTR);
        return fd;
    }

    // The names of a path in front of the names still to walk ("" and "." left out).
    void PutInFront(const std::string& path, std::deque<std::string>& pending)
    {
        std::deque<std::string> names;
        size_t start = 0;
        while (start <= path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string::npos)
                end = path.size();
            if (end > start && path.compare(start, end - start, ".") != 0)
                names.push_back(path.substr(start, end - start));
            start = end + 1;
        }
        pending.insert(pending.begin(), names.begin(), names.end());
    }

    // The allowed folder an absolute path lies in (the longest that holds it), and the rest of the
    // path after it; -1 for none. Compared as written: the walk then finds what the rest really is.
    int AllowedFolderOf(const std::vector<std::string>& allowed, const std::string& path, std::string& rest)
    {
        int found = -1;
        size_t longest = 0;
        for (size_t i = 0; i < allowed.size(); ++i) {
            std::string folder = allowed[i];
            while (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            if (folder.empty() || folder[0] != '/')
                continue;
            const size_t length = folder == "/" ? 0 : folder.size();
            const bool inside
                = path.compare(0, length, folder, 0, length) == 0 && (path.size() == length || path[length] == '/');
            if (inside && (found < 0 || length >= longest)) {
                found = static_cast<int>(i);
                longest = length;
                rest = path.substr(length);
            }
        }
        return found;
    }

    // The folders walked so far, each open, with the name it was opened by; the first is an allowed
    // folder.
    class FolderStack {
    public:
        ~FolderStack() { Clear(); }
        void Clear()
        {
            for (auto& entry : m_entries)
                ::close(entry.first);
            m_entries.clear();
        }
        void Push(int fd, std::string name) { m_entries.emplace_back(fd, std::move(name)); }
        void Pop()
        {
            ::close(m_entries.back().first);
            m_entries.pop_back();
        }
        size_t Size() const { return m_entries.size(); }
        int Top() const { return m_entries.back().first; }
        const std::string& TopName() const { return m_entries.back().second; }
        // Takes the descriptor at index out of the stack (it is closed no more here).
        int Release(size_t index) { return std::exchange(m_entries[index].first, -1); }

    private:
        std::vector<std::pair<int, std::string>> m_entries;
    };

    // The target of the link name in folder at; false when name is no link.
    bool ReadLink(int at, const std::string& name, std::string& target)
    {
        std::vector<char> buffer(4096);
        const ssize_t length = ::readlinkat(at, name.c_str(), buffer.data(), buffer.size());
        if (length < 0 || static_cast<size_t>(length) >= buffer.size())
            return false;
        target.assign(buffer.data(), static_cast<size_t>(length));
        return true;
    }

    // Makes the allowed folder that holds path the start of the walk and puts the rest of path in front
    // of the names still to walk.
    HostError Enter(const std::vector<std::string>& allowed, const std::string& path, FolderStack& stack,
        std::deque<std::string>& pending)
    {
        std::string rest;
        const int index = AllowedFolderOf(allowed, path, rest);
        if (index < 0)
            return HostError::AccessDenied;
        // The allowed folder itself may be reached through links: the painter named it so.
        const int fd = OpenFolder(AT_FDCWD, allowed[static_cast<size_t>(index)].c_str(), 0);
        if (fd < 0)
            return detail::ErrorFromErrno(errno);
        stack.Clear();
        stack.Push(fd, std::string());
        PutInFront(rest, pending);
        return HostError::None;
    }

} // namespace

ConfinedPlace::~ConfinedPlace()
{
    if (m_folder >= 0)
        ::close(m_folder);
}

ConfinedPlace::ConfinedPlace(ConfinedPlace&& other) noexcept
    : m_folder(std::exchange(other.m_folder, -1))
    , m_name(std::move(other.m_name))
{
}

ConfinedPlace& ConfinedPlace::operator=(ConfinedPlace&& other) noexcept
{
    if (this != &other) {
        if (m_folder >= 0)
            ::close(m_folder);
        m_folder = std::exchange(other.m_folder, -1);
        m_name = std::move(other.m_name);
    }
    return *this;
}

HostError ConfinedPlace::Resolve(const std::vector<std::string>& allowed, const std::string& path, bool followLast)
{
    *this = ConfinedPlace();
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
        return HostError::BadArgument;
    FolderStack stack;
    std::deque<std::string> pending;
    if (HostError error = Enter(allowed, path, stack, pending); error != HostError::None)
        return error;
    int links = 0;
    while (!pending.empty()) {
        std::string name = std::move(pending.front());
        pending.pop_front();
        if (name == "..") {
            if (stack.Size() == 1)
                return HostError::AccessDenied; // above the allowed folder
            stack.Pop();
            continue;
        }
        const bool last = pending.empty();
        if (!last) {
            const int fd = OpenFolder(stack.Top(), name.c_str(), O_NOFOLLOW);
            if (fd >= 0) {
                stack.Push(fd, std::move(name));
                continue;
            }
            if (errno != ELOOP && errno != ENOTDIR)
                return detail::ErrorFromErrno(errno);
        }
        std::string target;
        if (last && (!followLast || !ReadLink(stack.Top(), name, target))) {
            m_folder = stack.Release(stack.Size() - 1);
            m_name = std::move(name);
            return HostError::None;
        }
        if (!last && !ReadLink(stack.Top(), name, target))
            return HostError::NotFolder;
        if (++links > kMostLinks || target.empty())
            return HostError::BadArgument;
        if (target[0] == '/') {
            if (HostError error = Enter(allowed, target, stack, pending); error != HostError::None)
                return error;
        } else {
            PutInFront(target, pending);
        }
    }
    // The walk ended on a folder: its place is its name in the folder above (none for an allowed one).
    if (stack.Size() == 1) {
        m_folder = stack.Release(0);
        return HostError::None;
    }
    m_name = stack.TopName();
    m_folder = stack.Release(stack.Size() - 2);
    return HostError::None;
}

HostError ConfinedPlace::Sibling(const std::string& name, ConfinedPlace& out) const
{
    if (!IsValid() || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return HostError::BadArgument;
    const int fd = ::fcntl(m_folder, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return detail::ErrorFromErrno(errno);
    out = ConfinedPlace();
    out.m_folder = fd;
    out.m_name = name;
    return HostError::None;
}

EntryKind ConfinedPlace::Kind() const
{
    if (!IsValid())
        return EntryKind::None;
    if (m_name.empty())
        return EntryKind::Folder;
    struct stat info { };
    if (::fstatat(m_folder, m_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::None;
    if (S_ISLNK(info.st_mode))
        return EntryKind::Link;
    if (S_ISDIR(info.st_mode))
        return EntryKind::Folder;
    return S_ISREG(info.st_mode) ? EntryKind::File : EntryKind::Other;
}

HostError ConfinedPlace::OpenFile(HostFileAccess access, HostFileCreation creation, HostFile& file) const
{
    if (!IsValid())
        return HostError::BadArgument;
    if (m_name.empty())
        return HostError::IsFolder;
    return file.OpenAt(m_folder, m_name, access, creation);
}

HostError ConfinedPlace::RemoveFile() const
{
    if (!IsValid())
        return HostError::BadArgument;
    if (m_name.empty())
        return HostError::AccessDenied;
    if (::unlinkat(m_folder, m_name.c_str(), 0) != 0)
        return errno == EPERM && Kind() == EntryKind::Folder ? HostError::IsFolder : detail::ErrorFromErrno(errno);
    return HostError::None;
}

HostError ConfinedPlace::MoveTo(const ConfinedPlace& target) const
{
    if (!IsValid() || !target.IsValid())
        return HostError::BadArgument;
    if (m_name.empty() || target.m_name.empty())
        return HostError::AccessDenied;
    if (::renameat2(m_folder, m_name.c_str(), target.m_folder, target.m_name.c_str(), RENAME_NOREPLACE) != 0)
        return detail::ErrorFromErrno(errno);
    return HostError::None;
}

namespace {

    // "/proc/self/fd/<fd>" when the system offers it, else empty.
    std::string PathOfDescriptor(int fd)
    {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        struct stat info { };
        return fd >= 0 && ::stat(path, &info) == 0 ? std::string(path) : std::string();
    }

} // namespace

std::string ConfinedPlace::DescriptorPath() const
{
    const std::string folder = PathOfDescriptor(m_folder);
    return folder.empty() || m_name.empty() ? folder : folder + "/" + m_name;
}

std::string DescriptorPathOf(const HostFile& file)
{
    return PathOfDescriptor(file.Descriptor());
}

} // namespace host
