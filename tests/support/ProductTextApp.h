#pragma once

// A stand-in application whose string table holds the product text the document writer puts in a
// document's header and the reader checks it against (for programs that read and write documents
// without the bundle's string table).

#include <document/PaintingDocument.h>
#include <foundation/ResultCode.h>

#include <foundation/Verify.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCString.h>
#include <foundation/vCStringTable.h>
#include <tests/support/StandInApp.h>

class ProductTextApp : public StandInApp {
public:
    ProductTextApp()
    {
        // Shared by tests, benchmarks and fuzz harnesses (no test framework here): a table that cannot
        // be built in memory leaves nothing to run against, so it stops the program.
        vCMemFile file;
        const int32_t results[] = {
            file.WriteULong(PaintingDocument::kProductTextId),
            file.WriteULong(0),
            file.WriteString(vCString(u"key"), 1),
            file.Seek(file.Tell() - 2),
            file.WriteString(vCString(u"Pinxora 2"), 1),
            file.Seek(file.Tell() - 2),
            file.SetSize(file.Tell()),
            table.ReadFromStream(&file, 1),
        };
        for (int32_t result : results)
            VERIFY(result == kResultOK && "the product text's string table is built in memory");
    }
    vCStringTable* GetStringTable() override { return &table; }
    vCStringTable table;
};
