// The fill tool's texture command: the path it is handed is outside input, so only a regular file inside
// the painter's documents folder is opened; "..", a path that leads out, a link that leads out and a
// relative path are refused with 6 and nothing changes; a file that is no picture is reported and changes
// nothing; a picture becomes the host's texture; playback ignores the command.

#include "FillTestSupport.h"

#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCString.h>
#include <tests/support/GoldenPNG.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using filltest::FillPainting;

namespace {

namespace fs = std::filesystem;

void WritePNG(const std::string& path, int32_t w, int32_t h)
{
    const std::vector<uint32_t> pixels(static_cast<size_t>(w * h), 0xFF336699u);
    std::vector<uint8_t> bytes;
    host::ByteWriter sink { [](void* context, const uint8_t* data, size_t n) {
                               auto* out = static_cast<std::vector<uint8_t>*>(context);
                               out->insert(out->end(), data, data + n);
                               return true;
                           },
        &bytes };
    ASSERT_EQ(
        host::EncodePNG(reinterpret_cast<const uint8_t*>(pixels.data()), w, h, w * 4, host::CodecPixels::ARGB32, sink),
        host::CodecError::None);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string DocumentsFolder()
{
    vCFolderRef documents;
    EXPECT_EQ(GetDocumentsFolderPath(documents), kResultOK);
    std::string path;
    EXPECT_TRUE(ToHostPath(documents.GetStoredPath(), path));
    fs::create_directories(path);
    return path;
}

int32_t SendPath(CFillTool& tool, const std::string& path)
{
    vCString text;
    EXPECT_EQ(text.SetFromUTF8(path.c_str()), kResultOK);
    return tool.OnMessage(ResourceIds::kMsgFillTexture, 0, reinterpret_cast<PXMsgWord>(&text), 0, 1);
}

// The picture types registered, as the application registers them while it loads its resources.
class FillTextureCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearRegisteredFileTypes();
        ASSERT_EQ(RegisterImageFileTypes(), kResultOK);
    }
    void TearDown() override { ClearRegisteredFileTypes(); }
};

} // namespace

TEST_F(FillTextureCommand, OnlyPicturesInsideTheDocumentsFolderBecomeTheTexture)
{
    const std::string documents = DocumentsFolder();
    TempDir outside;
    WritePNG(documents + "/Weave.png", 6, 4);
    WritePNG(outside.Path() + "/Outside.png", 5, 5);
    fs::create_directories(documents + "/Textures");
    std::error_code error;
    fs::create_symlink(outside.Path() + "/Outside.png", documents + "/Textures/Link.png", error);
    ASSERT_FALSE(error);
    std::ofstream(documents + "/Notes.png") << "not a picture at all";
    const std::string documentsName = fs::path(documents).filename().string();

    struct Case {
        const char* what;
        std::string path;
        int32_t result;
        int32_t width; // of the texture the host received, 0 for none
    };
    const Case cases[] = {
        { "a picture in the documents folder", documents + "/Weave.png", kResultOK, 6 },
        { "the same through \"..\"", documents + "/../" + documentsName + "/Weave.png", kResultBadArgument, 0 },
        { "a picture outside", outside.Path() + "/Outside.png", kResultBadArgument, 0 },
        { "\"..\" leading out", documents + "/../../Outside.png", kResultBadArgument, 0 },
        { "a link leading out", documents + "/Textures/Link.png", kResultBadArgument, 0 },
        { "a relative path", "Weave.png", kResultBadArgument, 0 },
        { "a missing file", documents + "/Missing.png", kResultBadArgument, 0 },
        // No picture: reported to the painter, and nothing changes.
        { "a file that is no picture", documents + "/Notes.png", kResultOK, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillPainting painting(4, 4);
        CFillTool tool;
        tool.SetCanvas(painting.canvas.Handle());
        EXPECT_EQ(SendPath(tool, c.path), c.result);
        if (c.width) {
            ASSERT_NE(painting.host.received, nullptr);
            EXPECT_EQ(painting.host.received->Width(), c.width);
        } else {
            EXPECT_EQ(painting.host.received, nullptr);
        }
    }
}

TEST_F(FillTextureCommand, PlaybackIgnoresItAndWithoutTheManagerItIsRefused)
{
    const std::string documents = DocumentsFolder();
    WritePNG(documents + "/Weave.png", 6, 4);
    {
        FillPainting painting(4, 4);
        CFillTool tool;
        tool.SetCanvas(painting.canvas.Handle());
        tool.SetPlayback(1);
        EXPECT_EQ(SendPath(tool, documents + "/Weave.png"), kResultOK);
        EXPECT_EQ(painting.host.received, nullptr);
    }
    // A canvas whose host has no texture-fill manager: not available, and the picture is let go.
    {
        CCanvas canvas;
        CFillTool tool;
        tool.SetCanvas(&canvas);
        EXPECT_EQ(SendPath(tool, documents + "/Weave.png"), kResultUnavailable);
    }
}
