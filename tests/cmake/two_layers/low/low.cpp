#include "low/low.h"

#ifdef LOW_INCLUDES_HIGH
#include "high/high.h"
#endif

#ifdef LOW_CALLS_HIGH
// Declared here, as a header would declare it.
int High();
#endif

int Low() {
#ifdef LOW_CALLS_HIGH
    return High() - 1;
#else
    return 1;
#endif
}
