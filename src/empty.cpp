// Placeholder translation unit for a library that has no units yet.
namespace {}
