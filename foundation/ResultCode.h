#pragma once

#include <cstdint>

// The numeric result codes every engine operation returns. Users see these numbers (a failed command
// shows interface text 59 + code), so the values are fixed; the names only make call sites readable.
enum : int32_t {
    kResultOK = 0,
    kResultFailure = 1, // failure, nothing to work on
    kResultNotFound = 2, // not found or not handled
    kResultCancelled = 4, // cancelled by the user
    kResultOutOfMemory = 5,
    kResultBadArgument = 6, // bad argument or unrecognised data
    kResultPathPartMissing = 8, // a part of a path to be replaced on an empty path
    kResultBadFormat = 10, // bad format or unsupported operation
    kResultCannotOpen = 14, // file cannot be opened or created
    kResultEndOfData = 16, // end of stream or bad data
    kResultNotOpen = 17, // stream not open or data too short
    kResultUnavailable = 22, // not found or unavailable
    kResultReadFailure = 23,
    kResultCreateFailure = 24, // creation or load failure
    kResultNoPixels = 25, // image without pixels
    kResultDuplicateKey = 29,
    kResultKeyNotFound = 31,
};

// Returns from the calling function with expression's result when it is not kResultOK: the first
// failing step of a run of operations that each return a result code.
#define PX_TRY(expression)                                                                                             \
    do {                                                                                                               \
        const int32_t px_result = (expression);                                                                        \
        if (px_result != kResultOK)                                                                                    \
            return px_result;                                                                                          \
    } while (0)
