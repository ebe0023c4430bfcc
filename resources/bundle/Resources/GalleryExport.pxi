// The gallery's export sheet. The screen empties and refills it each time it opens (the mail and print
// entries, the command text of "File Print"), so these entries only show what it holds.
textlist ListExportSheet "ExportSheet" {
    entry TextExportToAlbum
    entry TextExportToShare
    entry TextExportToMail
    entry TextCancel
}
