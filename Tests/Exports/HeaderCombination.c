/* One combination of the public headers, compiled as strict C99 and as C++
 * for every combination that Tests/Exports/CMakeLists.txt lists: each header
 * alone, and the two that both declare DibHandle in either order. A
 * declaration that two headers repeat, or anything that strict C rejects,
 * fails the build. */
#include KIT_FIRST_HEADER
#ifdef KIT_SECOND_HEADER
#include KIT_SECOND_HEADER
#endif

#ifdef KIT_HEADER_DECLARES_DIBHANDLE
typedef char DibHandleIsAGlobalMemoryHandle[sizeof(DibHandle) == sizeof(HGLOBAL) ? 1 : -1];
#endif

int KIT_COMBINATION_NAME(void) { return 0; }
