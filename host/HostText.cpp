#include <host/HostText.h>

#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

namespace host {

namespace {

    struct ConverterCloser {
        void operator()(UConverter* converter) const { ucnv_close(converter); }
    };

    // ICU converters keep state and must not be shared between threads: one per thread.
    UConverter* MacRomanConverter()
    {
        thread_local std::unique_ptr<UConverter, ConverterCloser> converter = [] {
            UErrorCode status = U_ZERO_ERROR;
            UConverter* c = ucnv_open("macintosh", &status);
            if (U_FAILURE(status))
                return std::unique_ptr<UConverter, ConverterCloser>();
            status = U_ZERO_ERROR;
            ucnv_setSubstChars(c, "?", 1, &status);
            return std::unique_ptr<UConverter, ConverterCloser>(c);
        }();
        return converter.get();
    }

    // ICU creates the instance once behind its own guard, which thread checkers cannot see; taking
    // it through a function-local static publishes it to every thread with a visible ordering.
    const icu::Normalizer2* NFCInstance()
    {
        static const icu::Normalizer2* const instance = [] {
            UErrorCode status = U_ZERO_ERROR;
            const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
            return U_FAILURE(status) ? nullptr : nfc;
        }();
        return instance;
    }

    template<typename Mapper> std::u16string MapCase(std::u16string_view text, Mapper mapper)
    {
        if (text.empty())
            return {};
        std::u16string out(text.size() + 8, u'\0');
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = mapper(
            out.data(), static_cast<int32_t>(out.size()), text.data(), static_cast<int32_t>(text.size()), "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<size_t>(n), u'\0');
            status = U_ZERO_ERROR;
            n = mapper(out.data(), n, text.data(), static_cast<int32_t>(text.size()), "", &status);
        }
        if (U_FAILURE(status))
            return std::u16string(text);
        out.resize(static_cast<size_t>(n));
        return out;
    }

} // namespace

std::u16string MacRomanToUTF16(std::string_view bytes)
{
    UConverter* converter = MacRomanConverter();
    if (bytes.empty() || !converter)
        return {};
    std::u16string out(bytes.size() * 2 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()), bytes.data(),
        static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status))
        return {};
    out.resize(static_cast<size_t>(n));
    return out;
}

size_t UTF16ToMacRoman(std::u16string_view text, char* out, size_t capacity)
{
    if (capacity == 0)
        return 0;
    out[0] = 0;
    UConverter* converter = MacRomanConverter();
    if (text.empty() || !converter)
        return 0;
    // MacRoman is one byte per UTF-16 unit at most, so a scratch of text.size() bytes always suffices;
    // cutting to the caller's capacity afterwards keeps a partial text instead of none.
    std::string scratch(text.size() + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(converter, scratch.data(), static_cast<int32_t>(scratch.size()), text.data(),
        static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        return 0;
    size_t count = static_cast<size_t>(n) < capacity - 1 ? static_cast<size_t>(n) : capacity - 1;
    std::memcpy(out, scratch.data(), count);
    out[count] = 0;
    return count;
}

std::u16string UTF8ToUTF16(std::string_view text)
{
    if (text.empty())
        return {};
    icu::UnicodeString wide
        = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    return std::u16string(wide.getBuffer(), static_cast<size_t>(wide.length()));
}

std::string UTF16ToUTF8(std::u16string_view text)
{
    std::string out;
    if (text.empty())
        return out;
    icu::UnicodeString wide(false, text.data(), static_cast<int32_t>(text.size()));
    wide.toUTF8String(out);
    return out;
}

namespace {

    // Converts text with an ICU converter into out, which is sized first for the most units a text unit can
    // become (unitsPer) and cut to what the converter wrote. A malformed text leaves out empty.
    template<typename Out, typename In, typename Convert>
    bool ConvertStrict(std::basic_string_view<In> text, Out& out, size_t unitsPer, Convert convert)
    {
        out.clear();
        if (text.empty())
            return true;
        if (text.size() > static_cast<size_t>(INT32_MAX) / unitsPer)
            return false;
        out.resize(text.size() * unitsPer);
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        convert(out.data(), static_cast<int32_t>(out.size()), &length, text.data(), static_cast<int32_t>(text.size()),
            &status);
        if (U_FAILURE(status)) {
            out.clear();
            return false;
        }
        out.resize(static_cast<size_t>(length));
        return true;
    }

} // namespace

bool UTF8ToUTF16Strict(std::string_view text, std::u16string& out)
{
    // A UTF-8 text never has more UTF-16 units than bytes.
    return ConvertStrict(text, out, 1, u_strFromUTF8);
}

bool UTF16ToUTF8Strict(std::u16string_view text, std::string& out)
{
    // One UTF-16 unit becomes at most three bytes (a pair of units, four).
    return ConvertStrict(text, out, 3, u_strToUTF8);
}

std::u16string NormalizeNFC(std::u16string_view text)
{
    if (text.empty())
        return {};
    const icu::Normalizer2* nfc = NFCInstance();
    if (!nfc)
        return std::u16string(text);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString source(false, text.data(), static_cast<int32_t>(text.size()));
    icu::UnicodeString result = nfc->normalize(source, status);
    if (U_FAILURE(status))
        return std::u16string(text);
    return std::u16string(result.getBuffer(), static_cast<size_t>(result.length()));
}

std::u16string ToUpperNoLocale(std::u16string_view text)
{
    return MapCase(text, u_strToUpper);
}

std::u16string ToLowerNoLocale(std::u16string_view text)
{
    return MapCase(text, u_strToLower);
}

} // namespace host
