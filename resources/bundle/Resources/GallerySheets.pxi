// The gallery's new-painting sheet. The gallery empties and refills the list each time the sheet opens
// (which entries show depends on the selection), so these entries only say what it may hold.
textlist ListNewPainting "NewPainting" {
    entry TextNewFromPicture
    entry TextDuplicatePainting
    entry TextCancel
}
