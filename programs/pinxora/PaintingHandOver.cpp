#include "PaintingHandOver.h"

#include <app/CAppStartSeam.h>
#include <app/CHCRApp.h>
#include <foundation/ResultCode.h>
#include <foundation/vCString.h>
#include <platform/Pinxora_iPhoneAppDelegate.h>
#include <ui/managers/CPX3DocumentJobs.h>
#include <ui/views/CPlatformServices.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <utility>

bool IsPaintingFileName(const std::string& path)
{
    constexpr std::string_view kExtension = ".ptg";
    if (path.size() < kExtension.size())
        return false;
    return std::equal(kExtension.begin(), kExtension.end(), path.end() - static_cast<std::ptrdiff_t>(kExtension.size()),
        [](char wanted, char seen) { return wanted == std::tolower(static_cast<unsigned char>(seen)); });
}

void OpenHandedOverPaintingsAsJobs(
    Pinxora_iPhoneAppDelegate& delegate, CPX3DocumentJobs& jobs, CAppStartSeam& seam, CHCRApp& app)
{
    delegate.SetPaintingOpener(
        [&jobs, &seam, &app](const vCString& path, const vCString& name, std::function<void(int32_t)> done) {
            // On the job's thread the backbone has the main thread's idle call run the open.
            jobs.RunDocumentJob([&seam, &app, path, name] { return seam.OpenPainting(&app, path, name); }, std::move(done));
        });
}

void HandOverPainting(Pinxora_iPhoneAppDelegate& delegate, const std::string& painting, std::function<void()> concluded)
{
    vCString path;
    (void)path.SetFromUTF8(painting); // short of memory the path is empty and opens nothing
    (void)delegate.OpenURL(path, [&delegate, painting, concluded = std::move(concluded)] {
        if (int32_t result = delegate.GetLastHandOverResult())
            std::fprintf(stderr, "%s: %s (result %d)\n", painting.c_str(),
                delegate.GetLastHandOverRefusal().ToUTF8().c_str(), static_cast<int>(result));
        else if (delegate.GetLastHandOverPath().IsEmpty())
            std::fprintf(stderr, "%s: not a painting that can be opened (result %d)\n", painting.c_str(),
                static_cast<int>(kResultBadArgument));
        if (concluded)
            concluded();
    }); // always true
}

std::function<void(const std::string&)> MakeDropHandler(Pinxora_iPhoneAppDelegate& delegate, CPlatformServices& services)
{
    return [&delegate, &services](const std::string& path) {
        if (IsPaintingFileName(path))
            HandOverPainting(delegate, path, {});
        else
            (void)services.AcceptDroppedFile(path); // a refusal is told by the services
    };
}
