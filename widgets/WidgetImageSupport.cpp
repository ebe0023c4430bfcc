/*
 * Matches a chunk tag against the six image tags and reads its payload into the field the caller
 * bound by reference, using one helper for strings and one for numbers, each logging a failed
 * read.
 */
#include <widgets/WidgetImageSupport.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCString.h>
#include <widgets/WidgetChunks.h>

namespace WidgetImageSupport {

namespace {

    int32_t ReadLoggedString(vCMemFile* data, vCString& field, const char16_t* message)
    {
        int32_t r = WidgetChunks::ReadString(data, field);
        if (r)
            LogError(kResultReadFailure, vCString(message));
        return r;
    }

    // Reads into a local first, so a failure leaves field as it was.
    int32_t ReadLoggedValue(vCMemFile* data, int32_t& field, const char16_t* message, bool isFlag)
    {
        uint32_t value = 0;
        if (int32_t r = WidgetChunks::ReadValue(data, value)) {
            LogError(kResultReadFailure, vCString(message));
            return r;
        }
        // As a flag, 1 gives 1 and 2 gives 0; as an index, 0xFFFFFFFF becomes -1.
        field = isFlag ? (value == 1 ? 1 : 0) : static_cast<int32_t>(value);
        return kResultOK;
    }

} // namespace

std::optional<int32_t> ParseImageChunk(
    uint32_t tag, vCMemFile* data, const ImageChunkFields& fields, const ImageChunkMessages& messages)
{
    switch (tag) {
    case 'imag':
        return ReadLoggedString(data, fields.name, messages.name);
    case 'imls':
        return ReadLoggedString(data, fields.listName, messages.listName);
    case 'imlx':
        return ReadLoggedValue(data, fields.index, messages.index, false);
    case 'imsh':
        return ReadLoggedValue(data, fields.shared, messages.shared, true);
    case 'stim':
        return ReadLoggedValue(data, fields.sizeToImage, messages.sizeToImage, true);
    case 'imcm':
        return ReadLoggedValue(data, fields.compress, messages.compress, true);
    default:
        // An empty optional means the tag was not handled, while a held 0 means success, so
        // callers must test for a value first.
        return std::nullopt;
    }
}

} // namespace WidgetImageSupport
