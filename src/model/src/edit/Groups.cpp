// Grouping entities into components and groups.
namespace model {}
