#pragma once

#include <foundation/CJobCounter.h>
#include <foundation/ResultCode.h>
#include <foundation/vCArray.h>

#include <cstdint>

// Posts count jobs of handler over records (context &records[j]) and waits for them. With no pool the
// jobs run on this thread, and a single job always does. A record type has an int32_t result field,
// which the handler sets. 0, or 5 when the pool's queue cannot grow (the records not posted then get
// result 0 and are skipped; the posted jobs still finish before this returns).
// Threads: the calling thread posts and waits; the handlers run on the application's thread pool.
template<typename Record> int32_t RunJobs(vCArray<Record>& records, int32_t count, CThreadPool::HandlerFunction handler)
{
    if (count == 1) {
        handler(&records[0], 0);
        return kResultOK;
    }
    int32_t result = kResultOK;
    CJobCounter counter;
    for (int32_t j = 0; j < count; ++j) {
        int32_t posted = counter.RunHandler(handler, &records[j], 0);
        if (posted == kResultUnavailable) {
            handler(&records[j], 0);
            posted = kResultOK;
        }
        if (posted != kResultOK) {
            result = posted;
            for (int32_t rest = j; rest < count; ++rest)
                records[rest].result = kResultOK;
            break;
        }
    }
    counter.WaitAll();
    return result;
}
