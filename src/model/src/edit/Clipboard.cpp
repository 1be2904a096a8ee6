// Clipboard snapshots of entities and pasting them into a context.
namespace model {}
