#include <script/ScriptExportNames.h>

#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCString.h>

namespace ScriptExportNames {

namespace {

    bool IsDigit(char16_t c)
    {
        return c >= u'0' && c <= u'9';
    }

    bool Exists(const Text& path)
    {
        vCString text;
        if (text.AssignUnits(path.data(), static_cast<int32_t>(path.size())) != kResultOK)
            return true; // a path that cannot be named is taken as used: nothing is written there
        return FileExistsAtPath(text);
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

int32_t FindFreeName(const Text& path, Text& out)
{
    const size_t slash = path.rfind(u'/');
    const Text folder = slash == Text::npos ? Text() : path.substr(0, slash);
    if (folder.empty() || !Exists(folder))
        return kResultNotFound;
    const Text name = path.substr(slash + 1);
    size_t dot = name.rfind(u'.');
    if (dot == Text::npos || dot == 0)
        dot = name.size();
    Text base = name.substr(0, dot);
    const Text extension = name.substr(dot);
    Text candidate = path;
    for (int32_t renumbered = 0; Exists(candidate); ++renumbered) {
        if (renumbered + 1 >= kMaxRenumberings)
            return kResultNotFound;
        base = NextBaseName(base);
        candidate = folder + u"/" + base + extension;
    }
    out = std::move(candidate);
    return kResultOK;
}

} // namespace ScriptExportNames
