/*
 * Thin adapters join the delegate to the document jobs, the gallery and the window's drops. A
 * dropped path is sorted by its extension alone, and a painting then enters the delegate through
 * the same call as one from the command line. The outcome comes back through the delegate's last
 * hand-over state, which the completion callback reads to choose its message.
 */
#include "PaintingHandOver.h"

#include <foundation/ResultCode.h>
#include <foundation/vCString.h>
#include <platform/Pinxora_iPhoneAppDelegate.h>
#include <screens/PXiPhone_GalleryView.h>
#include <ui/managers/CPX3DocumentJobs.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CPlatformServices.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <utility>

bool IsPaintingFileName(const std::string& path)
{
    constexpr std::string_view kExtension = ".ptg";
    // Must come before the comparison: with "ptg", three characters, stepping back four from the
    // end would leave the string.
    if (path.size() < kExtension.size())
        return false;
    // Only the path's side is lowered, so kExtension must stay lower case; the cast keeps bytes
    // above 127 valid for tolower.
    return std::equal(kExtension.begin(), kExtension.end(), path.end() - static_cast<std::ptrdiff_t>(kExtension.size()),
        [](char wanted, char seen) { return wanted == std::tolower(static_cast<unsigned char>(seen)); });
}

void RunDelegateWorkAsJobs(Pinxora_iPhoneAppDelegate& delegate, CPX3DocumentJobs& jobs)
{
    delegate.SetDocumentJobRunner([&jobs](std::function<int32_t()> work, std::function<void(int32_t)> done) {
        jobs.RunDocumentJob(std::move(work), std::move(done));
    });
}

void LetGalleryTakeHandOvers(Pinxora_iPhoneAppDelegate& delegate, CNavigationController& stack)
{
    delegate.SetGalleryHandOver([&stack](const vCString& fileName, int32_t* result) {
        // Looked up at each call, so the answer follows the screen now on top; false leaves
        // *result untouched.
        auto* gallery = dynamic_cast<PXiPhone_GalleryView*>(stack.TopViewController());
        if (!gallery)
            return false;
        // The gallery tells the painter of a painting that does not open.
        *result = gallery->doBackgroundFileLoadWithPath(fileName);
        // True even when the load failed: the failure travels in *result.
        return true;
    });
}

void HandOverPainting(Pinxora_iPhoneAppDelegate& delegate, const std::string& painting, std::function<void()> concluded)
{
    vCString path;
    (void)path.SetFromUTF8(painting); // short of memory the path is empty and opens nothing
    (void)delegate.OpenURL(path, [&delegate, painting, concluded = std::move(concluded)] {
        // A zero result with an empty path is a refusal too, so it gets a code of its own here.
        if (int32_t result = delegate.GetLastHandOverResult())
            std::fprintf(stderr, "%s: %s (result %d)\n", painting.c_str(),
                delegate.GetLastHandOverRefusal().ToUTF8().c_str(), static_cast<int>(result));
        else if (delegate.GetLastHandOverPath().IsEmpty())
            std::fprintf(stderr, "%s: not a painting that can be opened (result %d)\n", painting.c_str(),
                static_cast<int>(kResultBadArgument));
        // Drops pass an empty function, and calling that would throw.
        if (concluded)
            concluded();
    }); // always true
}

std::function<void(const std::string&)> MakeDropHandler(
    Pinxora_iPhoneAppDelegate& delegate, CPlatformServices& services)
{
    return [&delegate, &services](const std::string& path) {
        if (IsPaintingFileName(path))
            HandOverPainting(delegate, path, {});
        else
            (void)services.AcceptDroppedFile(path); // a refusal is told by the services
    };
}
