// The program's heap: jemalloc, linked into the program and into the benchmark that measures it,
// asked to back its memory with transparent huge pages. A day's batch loads some hundred
// megabytes of small records at once; faulting that memory in 4 KB pages cost more than reading
// and cutting the files. Where the system gives no huge pages, jemalloc runs with normal ones.
//
// jemalloc reads this setting at its start from the program's own global of this name.
extern "C" {
const char* malloc_conf = "thp:always,metadata_thp:always";
}
