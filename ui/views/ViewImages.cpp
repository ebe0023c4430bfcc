/*
 * Finds a named PNG in the bundle and decodes it, trying the file for the wanted scale first and
 * the other one second. Failures along the way come back as a null image.
 */
#include <ui/views/ViewImages.h>

#include <app/CMacWindow.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCMemory.h>
#include <foundation/vCString.h>
#include <host/HostFileSystem.h>
#include <host/HostFolders.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>

#include <algorithm>

namespace {

bool IsPlainName(const std::string& name)
{
    // The cast matters where char is signed: UTF-8 bytes above 0x7F would be negative and count as
    // control characters.
    return !name.empty() && name.front() != '.' && std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || static_cast<unsigned char>(c) < 0x20;
    });
}

ViewImage ReadPicture(const std::string& path)
{
    if (!host::IsRegularFile(path))
        return nullptr;
    vCString text;
    if (text.SetFromUTF8(path) != kResultOK)
        return nullptr;
    const vCFRef file(text);
    ViewImage image = AdoptViewImage(PXNew<CImage>());
    if (!image || ReadImageFromFileRef(&file, image.get()) != kResultOK)
        return nullptr;
    return image;
}

} // namespace

ViewImage ViewImageNamed(const std::string& name, int32_t scale)
{
    const std::string bundle = host::BundleFolder();
    if (!IsPlainName(name) || bundle.empty())
        return nullptr;
    const std::string stem = bundle + "/AppResources/Images/" + name;
    const std::string wanted = scale >= 2 ? stem + "@2x.png" : stem + ".png";
    const std::string other = scale >= 2 ? stem + ".png" : stem + "@2x.png";
    if (ViewImage image = ReadPicture(wanted))
        return image;
    return ReadPicture(other);
}

ViewImage ViewImageNamed(const std::string& name)
{
    return ViewImageNamed(name, CMacWindow::ScreenScale() >= 2.0f ? 2 : 1);
}
