#pragma once

// A stand-in application whose string table holds the product text the document writer puts in a
// document's header and the reader checks it against (for programs that read and write documents
// without the bundle's string table).

#include <document/PaintingDocument.h>
#include <foundation/ResultCode.h>

#include <foundation/vCMemFile.h>
#include <foundation/vCString.h>
#include <foundation/vCStringTable.h>
#include <tests/support/StandInApp.h>

#include <gtest/gtest.h>

class ProductTextApp : public StandInApp {
public:
    ProductTextApp()
    {
        vCMemFile file;
        EXPECT_EQ(kResultOK, file.WriteULong(PaintingDocument::kProductTextId));
        EXPECT_EQ(kResultOK, file.WriteULong(0));
        EXPECT_EQ(kResultOK, file.WriteString(vCString(u"key"), 1));
        EXPECT_EQ(kResultOK, file.Seek(file.Tell() - 2));
        EXPECT_EQ(kResultOK, file.WriteString(vCString(u"Pinxora 2"), 1));
        EXPECT_EQ(kResultOK, file.Seek(file.Tell() - 2));
        EXPECT_EQ(kResultOK, file.SetSize(file.Tell()));
        EXPECT_EQ(kResultOK, table.ReadFromStream(&file, 1));
    }
    vCStringTable* GetStringTable() override { return &table; }
    vCStringTable table;
};
