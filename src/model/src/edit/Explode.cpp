// Exploding component instances into their parent context.
namespace model {}
