#include <script/ScriptExportNames.h>

#include <foundation/ResultCode.h>
#include <foundation/vCString.h>

#include <atomic>

namespace ScriptExportNames {

namespace {

    bool IsDigit(char16_t c)
    {
        return c >= u'0' && c <= u'9';
    }

    std::string ToUtf8(const Text& text)
    {
        vCString out;
        (void)out.AssignUnits(text.data(), static_cast<int32_t>(text.size())); // a name too long is empty, refused
        return out.ToUTF8();
    }

    Text FromUtf8(const std::string& text)
    {
        vCString out;
        (void)out.SetFromUTF8(text); // a name the system gave back always converts
        return Text(out.View());
    }

} // namespace

Text NextBaseName(const Text& base)
{
    size_t digits = 0;
    while (digits < base.size() && IsDigit(base[base.size() - 1 - digits]))
        ++digits;
    if (digits == 0)
        return base + u"_0001";
    // Counting up in the text itself keeps the width of a number written with leading zeros and
    // widens one that was all nines; the value never overflows, however many digits it has.
    Text out = base;
    size_t at = out.size();
    while (at > out.size() - digits) {
        --at;
        if (out[at] != u'9') {
            ++out[at];
            return out;
        }
        out[at] = u'0';
    }
    out.insert(at, 1, u'1');
    return out;
}

ExclusiveExport::ExclusiveExport(host::ConfinedPlace target, std::vector<Text> suffixes)
    : m_target(std::move(target))
    , m_suffixes(std::move(suffixes))
{
    if (m_suffixes.empty())
        m_suffixes.emplace_back();
    const Text name = FromUtf8(m_target.Name());
    size_t dot = name.rfind(u'.');
    if (dot == Text::npos || dot == 0)
        dot = name.size();
    m_base = name.substr(0, dot);
    m_extension = name.substr(dot);
}

ExclusiveExport::~ExclusiveExport()
{
    RemoveTemporaries();
}

host::HostError ExclusiveExport::Sibling(const Text& base, size_t suffix, host::ConfinedPlace& out) const
{
    return m_target.Sibling(ToUtf8(base + m_suffixes[suffix] + m_extension), out);
}

void ExclusiveExport::RemoveTemporaries()
{
    if (m_temporary.empty())
        return;
    for (size_t k = 0; k < m_suffixes.size(); ++k) {
        host::ConfinedPlace file;
        if (Sibling(m_temporary, k, file) == host::HostError::None)
            (void)file.RemoveFile(); // our own file, or nothing: a file left behind is only clutter
    }
    m_temporary.clear();
}

int32_t ExclusiveExport::Begin(Text& writeTo)
{
    static std::atomic<uint32_t> counter { 0 };
    if (!m_target.IsValid() || m_target.IsAllowedFolder())
        return kResultCannotOpen;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string number = std::to_string(counter.fetch_add(1));
        const Text base = u".export-" + Text(number.begin(), number.end());
        host::ConfinedPlace file;
        host::HostFile reserved;
        if (Sibling(base, 0, file) != host::HostError::None)
            return kResultCannotOpen;
        const host::HostError error
            = file.OpenFile(host::HostFileAccess::Write, host::HostFileCreation::CreateNew, reserved);
        if (error == host::HostError::AlreadyExists)
            continue;
        if (error != host::HostError::None || reserved.Close() != host::HostError::None)
            return kResultCannotOpen;
        m_temporary = base;
        // The path reaches the folder through this place's descriptor, which stays open until the end.
        m_reserved = std::move(file);
        writeTo = FromUtf8(m_reserved.DescriptorPath());
        return writeTo.empty() ? kResultCannotOpen : kResultOK;
    }
    return kResultCannotOpen;
}

int32_t ExclusiveExport::Publish(Text& name)
{
    host::ConfinedPlace first;
    host::HostFile written;
    int64_t size = 0;
    if (m_temporary.empty() || Sibling(m_temporary, 0, first) != host::HostError::None
        || first.OpenFile(host::HostFileAccess::Read, host::HostFileCreation::OpenExisting, written)
            != host::HostError::None
        || written.Size(size) != host::HostError::None || size == 0)
        return kResultNotFound; // the exporter wrote nothing (and told the painter why)
    Text base = m_base;
    for (int32_t renumbered = 0; renumbered < kMaxRenumberings; ++renumbered, base = NextBaseName(base)) {
        // Every file moves to the candidate's name only where nothing is; a clash moves the ones
        // already moved back and tries the next name.
        size_t moved = 0;
        host::HostError error = host::HostError::None;
        for (; moved < m_suffixes.size(); ++moved) {
            host::ConfinedPlace from;
            host::ConfinedPlace to;
            if ((error = Sibling(m_temporary, moved, from)) != host::HostError::None
                || (error = Sibling(base, moved, to)) != host::HostError::None
                || (error = from.MoveTo(to)) != host::HostError::None)
                break;
        }
        if (error == host::HostError::None) {
            name = base + m_suffixes[0] + m_extension;
            m_temporary.clear();
            return kResultOK;
        }
        for (size_t k = 0; k < moved; ++k) {
            host::ConfinedPlace from;
            host::ConfinedPlace to;
            if (Sibling(base, k, from) != host::HostError::None || Sibling(m_temporary, k, to) != host::HostError::None
                || from.MoveTo(to) != host::HostError::None)
                return kResultCannotOpen;
        }
        if (error != host::HostError::AlreadyExists)
            return kResultCannotOpen;
    }
    return kResultCannotOpen;
}

} // namespace ScriptExportNames
