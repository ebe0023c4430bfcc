#pragma once

// A stand-in application whose string table holds the product text the document writer puts in a
// document's header and the reader checks it against (for programs that read and write documents
// without the bundle's string table).

#include <document/PaintingDocument.h>

#include <foundation/vCMemFile.h>
#include <foundation/vCString.h>
#include <foundation/vCStringTable.h>
#include <tests/support/StandInApp.h>

class ProductTextApp : public StandInApp {
public:
    ProductTextApp()
    {
        vCMemFile file;
        file.WriteULong(PaintingDocument::kProductTextId);
        file.WriteULong(0);
        file.WriteString(vCString(u"key"), 1);
        file.Seek(file.Tell() - 2);
        file.WriteString(vCString(u"Pinxora 2"), 1);
        file.Seek(file.Tell() - 2);
        file.SetSize(file.Tell());
        table.ReadFromStream(&file, 1);
    }
    vCStringTable* GetStringTable() override { return &table; }
    vCStringTable table;
};
