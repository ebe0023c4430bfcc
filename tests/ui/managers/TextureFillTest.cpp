// Texture fills: the supplied picture's bytes kept in a private scratch file and carried unchanged into
// the settings, the PNG written in their place when that file is gone (with no stale bytes after it),
// and the manager's hand-over, which deletes each replaced scratch file.

#include <tests/ui/managers/ManagerHomeFixture.h>

#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCMemFile.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CTextureFillManager.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace uitest;

namespace {

std::string Bytes(vCMemFile& m)
{
    return std::string(reinterpret_cast<const char*>(m.Data()), static_cast<size_t>(m.GetSize()));
}

std::string PathOf(const vCFRef* file)
{
    vCString path;
    file->GetPath(path);
    return path.ToUTF8();
}

class TextureFillTest : public ManagerHomeFixture {
protected:
    // A small PNG with a comment-free encoding of our own writer, plus trailing bytes that a decoder
    // ignores: a re-encoding would not keep them.
    std::string Picture(int32_t width, int32_t height)
    {
        CImage image(width, height);
        vCMemFile png;
        EXPECT_EQ(kResultOK, WriteImageToStream(&png, &image, vCString(u"PNG"), nullptr));
        return Bytes(png) + "tail";
    }
    vCMemFile* Source(const std::string& bytes)
    {
        source = std::make_unique<vCMemFile>();
        EXPECT_EQ(kResultOK, source->WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())));
        EXPECT_EQ(kResultOK, source->Rewind());
        return source.get();
    }
    int32_t Hand(CTextureFillManager& m, CTextureFillDef& def)
    {
        CTextureFillDef* pointer = &def;
        return m.OnMessage(ResourceIds::kMsgCurrentTextureFill, 0, reinterpret_cast<PXMsgWord>(&pointer), 0, 1);
    }
    std::unique_ptr<vCMemFile> source;
};

TEST_F(TextureFillTest, SuppliedBytesLiveInThePrivateScratchFolderAndGoIntoTheSettingsUnchanged)
{
    const std::string picture = Picture(3, 2);
    CTextureFillDef def;
    def.Init();
    ASSERT_EQ(kResultOK, def.SetImage(Source(picture), &app));
    ASSERT_NE(def.image, nullptr);
    EXPECT_EQ(def.image->Width(), 3);
    ASSERT_NE(def.imageFile, nullptr);
    const std::string file = PathOf(def.imageFile);
    vCString scratch;
    ASSERT_TRUE(app.GetScratchFolder(scratch));
    EXPECT_EQ(file.rfind(scratch.ToUTF8() + "PXTx_", 0), 0u) << file;
    EXPECT_EQ(ReadWholeFile(file), picture);
    def.name = u"Linen";

    vCMemFile body;
    ASSERT_EQ(kResultOK, def.Write(&body));
    const size_t nameChunk = 12 + 2 * (5 + 3);
    std::string bytes = Bytes(body);
    ASSERT_EQ(bytes.size(), nameChunk + 12 + picture.size());
    EXPECT_EQ(bytes.substr(nameChunk + 12), picture);

    // With the scratch file gone the picture is written as PNG from the image, and nothing else follows.
    std::filesystem::remove(file);
    vCMemFile fallback;
    ASSERT_EQ(kResultOK, def.Write(&fallback));
    bytes = Bytes(fallback);
    ASSERT_GT(bytes.size(), nameChunk + 12);
    uint64_t size = 0;
    memcpy(&size, bytes.data() + nameChunk + 4, 8);
    EXPECT_EQ(bytes.size(), nameChunk + 12 + size);
    vCMemFile png;
    ASSERT_EQ(kResultOK, png.WriteBytes(bytes.data() + nameChunk + 12, static_cast<int32_t>(size)));
    ASSERT_EQ(kResultOK, png.Rewind());
    CImage back;
    ASSERT_EQ(kResultOK, DecodePictureFromStream(&png, &back));
    EXPECT_EQ(back.Width(), 3);
}

TEST_F(TextureFillTest, ABadSourceFailsAndANullOneEmptiesTheRecord)
{
    CTextureFillDef def;
    def.Init();
    EXPECT_EQ(def.SetImage(Source("not a picture"), &app), kResultEndOfData);
    ASSERT_NE(def.imageFile, nullptr);
    const std::string leftover = PathOf(def.imageFile);
    EXPECT_EQ(kResultOK, def.SetImage(nullptr, &app));
    EXPECT_EQ(def.image, nullptr);
    EXPECT_EQ(def.imageFile, nullptr);
    EXPECT_FALSE(std::filesystem::exists(leftover));
}

TEST_F(TextureFillTest, ManagerTakesTexturesOverAndDeletesEachReplacedFile)
{
    std::string first;
    {
        CTextureFillManager manager;
        // Before any texture: a record holding only an empty name chunk.
        vCMemFile settings;
        ASSERT_EQ(kResultOK,
            manager.OnMessage(ResourceIds::kMsgWriteSettings, 0, reinterpret_cast<PXMsgWord>(&settings), 0, 1));
        EXPECT_EQ(settings.GetSize(), 12 + 12);

        CTextureFillDef supplied;
        supplied.Init();
        ASSERT_EQ(kResultOK, supplied.SetImage(Source(Picture(8, 4)), &app));
        supplied.name = u"Burlap";
        first = PathOf(supplied.imageFile);
        ASSERT_EQ(kResultOK, Hand(manager, supplied));
        EXPECT_EQ(supplied.image, nullptr);
        EXPECT_EQ(supplied.imageFile, nullptr);
        EXPECT_EQ(supplied.name.ToUTF8(), "Burlap");
        EXPECT_EQ(manager.GetPyramid().LevelCount(), 2); // 4 x 2, then 2 x 1, where a side is 1
        EXPECT_TRUE(std::filesystem::exists(first));

        CTextureFillDef* answer = nullptr;
        EXPECT_EQ(kResultOK,
            manager.OnMessage(ResourceIds::kMsgCurrentTextureFill, 0, reinterpret_cast<PXMsgWord>(&answer), 0, 0));
        EXPECT_EQ(answer, &manager.GetCurrent());
        EXPECT_EQ(manager.OnMessage(ResourceIds::kMsgCurrentTextureFill, 0, 0, 0, 1), kResultBadArgument);

        CTextureFillDef second;
        second.Init();
        ASSERT_EQ(kResultOK, second.SetImage(Source(Picture(2, 2)), &app));
        const std::string secondFile = PathOf(second.imageFile);
        ASSERT_EQ(kResultOK, Hand(manager, second));
        EXPECT_FALSE(std::filesystem::exists(first));
        first = secondFile;

        // A record without a picture clears the texture.
        CTextureFillDef clear;
        clear.Init();
        clear.name = u"none";
        ASSERT_EQ(kResultOK, Hand(manager, clear));
        EXPECT_FALSE(std::filesystem::exists(secondFile));
        EXPECT_EQ(manager.GetCurrent().image, nullptr);
        EXPECT_EQ(manager.GetPyramid().LevelCount(), 0);

        CTextureFillDef last;
        last.Init();
        ASSERT_EQ(kResultOK, last.SetImage(Source(Picture(2, 2)), &app));
        first = PathOf(last.imageFile);
        ASSERT_EQ(kResultOK, Hand(manager, last));
    }
    // Destroying the manager deletes the last file.
    EXPECT_FALSE(std::filesystem::exists(first));
}

} // namespace
