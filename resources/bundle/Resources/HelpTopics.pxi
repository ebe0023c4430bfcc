// The help screen's topics, in the order listed. Each entry is a string-table text whose id chooses the
// page it opens; the retired entry stays in the list and the screen removes it before showing any row.
textlist ListHelpTopics "HelpTopics" {
    entry TextHelpQuickstart
    entry TextHelpPainting
    entry TextHelpTools
    entry TextHelpColour
    entry TextLayersTitle
    entry TextHelpTrace
    entry TextHelpGallery
    entry TextHelpNewFile
    entry TextHelpRetired
    entry TextHelpTips
    entry TextHelpAbout
}
