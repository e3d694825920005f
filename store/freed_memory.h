#pragma once

// Freed memory that still holds what the program released. The program wipes its own secrets
// before it frees them (wipe.h), but the widget toolkit frees copies of its own (texts in
// documents, editors' undo histories, the model's values) without wiping them; these
// functions make the allocator overwrite them as well.
namespace kelvane {

// From now on every block the program frees is overwritten by the allocator (glibc's
// M_PERTURB), apart from the few it keeps ready for reuse in per-thread caches. Called once
// at the start, before any secret is read.
void OverwriteFreedBlocks();

// Overwrites what the calling thread's allocator cache still holds of freed blocks, the stack
// below the caller, where the frames of returned functions leave their copies, and the stacks
// kept for reuse of threads that ended. For the moment after everything secret was released
// (the lock).
void ScrubFreedMemory();

// Overwrites the calling thread's stack below the caller, where the frames of the functions it
// called left what they held: for a thread that handled secrets, before it ends.
void OverwriteStackBelow();

}  // namespace kelvane
