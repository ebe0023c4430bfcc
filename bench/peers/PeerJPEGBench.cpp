// JPEG decoding beside bare libjpeg-turbo: filled in with the decoder work.
