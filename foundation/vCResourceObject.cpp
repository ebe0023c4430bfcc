#include <foundation/vCResourceObject.h>

#include <cstdio>
#include <cstdlib>

vCResourceObject::~vCResourceObject()
{
    // The pool clears the flag just before it deletes an object; a pooled object deleted by anyone else
    // would be deleted again by its pool.
    if (m_pooled) {
        std::fputs("vCResourceObject: a pooled resource object was deleted outside its pool; "
                   "remove it with CResourcePool::DeleteAt instead\n",
            stderr);
        std::abort();
    }
}

float vCResourceObject::GetFactor()
{
    return 0.7f;
}
