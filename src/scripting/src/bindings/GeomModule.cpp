// zeltrav.geom: immutable points, vectors and transformations for scripts, the unit
// helpers, and the conversions other bindings use to read geometry from arguments.
// Values are metres and radians; nothing here touches a model.
//
// Notation: a transformation is the linear part L with columns c0, c1, c2 and the
// translation t; it maps p to (p.x*c0 + p.y*c1) + p.z*c2 + t.
#include <cmath>
#include <string>
#include <string_view>

#include "scripting/Bindings.h"

namespace scripting {
namespace py = pybind11;
namespace {

using Vec = cgmath::Point3<double>;
using Affine = cgmath::Affine3<double>;

// Points and vectors hold the same three numbers but are separate types, so the operators can tell
// them apart: point minus point is a vector, point plus vector is a point, and point plus point is
// not defined.
struct PointValue {
    Vec p;
};
struct VectorValue {
    Vec v;
};
struct TransformValue {
    Affine a;
};

// The 2-pi period of angles, and pi, as the rotation formulas use them.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kMetresPerInch = 0.0254;

// Returns its argument so that it can wrap a value in place. NaN and both infinities raise
// ValueError. It guards what scripts pass in, not computed results: the sum of two large finite
// vectors may still be infinite.
double Finite(double value) {
    if (!std::isfinite(value)) throw py::value_error("Coordinates must be finite");
    return value;
}

Vec FiniteVec(double x, double y, double z) { return {Finite(x), Finite(y), Finite(z)}; }

// The brackets fix the order of the additions, as in ApplyLinear; another order could change the
// last bits of a result, and __eq__ compares exactly.
double Dot(const Vec& a, const Vec& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
// The squares overflow for very large components: (1e200, 0, 0) gives infinity here, while
// DirectionLength uses hypot and gets 1e200.
double Length(const Vec& a) { return std::sqrt(Dot(a, a)); }
// Right-handed: (1, 0, 0) cross (0, 1, 0) is (0, 0, 1). Swapping the arguments flips the sign.
Vec Cross(const Vec& a, const Vec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The overflow-safe length, which must be finite and above zero (no tolerance).
double DirectionLength(const Vec& a) {
    // Vectors from arithmetic or from `_vector` may hold NaN or infinity. The condition below
    // states what is wanted and negates it, so a NaN length is refused as well as zero.
    const double length = std::hypot(a.x, a.y, a.z);
    if (!(std::isfinite(length) && length > 0)) throw py::value_error("A zero vector has no direction");
    return length;
}

// For (3, 0, 4) the length is 5, and the result is about (0.6, 0, 0.8).
Vec Unit(const Vec& a) { return a * (1.0 / DirectionLength(a)); }

Vec Column(const Affine& a, int i) { return a.Column(i); }
// Applies the linear part alone, which is right for directions. Code that maps points must add the
// translation itself.
Vec ApplyLinear(const Affine& a, const Vec& v) {
    return (v.x * Column(a, 0) + v.y * Column(a, 1)) + v.z * Column(a, 2);
}

// The angle reduced into [-pi, pi] and passed through degrees and back.
double ReducedAngle(double angle) {
    // std::remainder goes to the nearest multiple of the period, so 7 becomes about 0.717, and
    // three quarters of a turn becomes minus one quarter.
    const double reduced = std::remainder(angle, kTwoPi);
    // The trip through degrees may change the last bits. Both rotation overloads take it, so the
    // same axis and angle give the same linear part, whichever of them is used.
    return ((reduced * 180) / kPi) / 180 * kPi;
}

// Rotation about the origin by `angle` (already reduced) around a non-zero axis; a positive
// angle turns counter-clockwise seen from the axis's tip.
Affine RotationAboutOrigin(const Vec& axis, double angle) {
    // A zero axis would divide by zero here, so callers run DirectionLength first. hypot keeps a
    // very long axis from overflowing.
    Vec u = axis * (1.0 / std::hypot(axis.x, axis.y, axis.z));
    // The second pass removes rounding left by the first. The vector is nearly of length one by
    // now, so plain squares cannot overflow.
    u = u * (1.0 / std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z));
    const double s = std::sin(angle);
    const double c = std::cos(angle);
    const double t = 1 - c;
    const double x = u.x;
    const double y = u.y;
    const double z = u.z;
    // Each brace is one column, the image of one axis. For the z axis and a quarter turn, s is 1
    // and c about 0: the first column is about (0, 1, 0) and the second about (-1, 0, 0), so x
    // turns to y and y to -x.
    return Affine::FromColumns({x * x + (1 - x * x) * c, t * x * y + z * s, t * x * z - y * s},
                               {t * x * y - z * s, y * y + (1 - y * y) * c, t * y * z + x * s},
                               {t * x * z + y * s, t * y * z - x * s, z * z + (1 - z * z) * c}, {});
}

// The product applies b first, then a, so a's linear part also acts on b's translation. Scaling by
// 2 after a move by (1, 0, 0) has the translation (2, 0, 0); the other way round it stays (1, 0,
// 0).
Affine Compose(const Affine& a, const Affine& b) {
    return Affine::FromColumns(ApplyLinear(a, Column(b, 0)), ApplyLinear(a, Column(b, 1)), ApplyLinear(a, Column(b, 2)),
                               ApplyLinear(a, b.GetTranslation()) + a.GetTranslation());
}

Affine Inverse(const Affine& a) {
    const Vec c0 = Column(a, 0);
    const Vec c1 = Column(a, 1);
    const Vec c2 = Column(a, 2);
    const double determinant = Dot(c0, Cross(c1, c2));
    // Only an exact zero is refused. Scaling by 0.001 has a determinant of about 1e-9 and is still
    // invertible, which a tolerance could wrongly reject.
    if (determinant == 0) throw py::value_error("Transformation is singular");
    const double r = 1.0 / determinant;
    // Rows of the inverse: the cross products of the other two columns.
    const Vec row0 = Cross(c1, c2) * r;
    const Vec row1 = Cross(c2, c0) * r;
    const Vec row2 = Cross(c0, c1) * r;
    // FromColumns wants columns, so the rows are transposed: the first column collects the x of
    // each row.
    Affine inverse = Affine::FromColumns({row0.x, row1.x, row2.x}, {row0.y, row1.y, row2.y}, {row0.z, row1.z, row2.z}, {});
    // The inverse of L*p + t is L^-1*p - L^-1*t, so the inverted linear part is needed before the
    // translation. For scaling by 2 and t = (4, 0, 0) the new translation is (-2, 0, 0).
    const Vec t = ApplyLinear(inverse, a.GetTranslation());
    return Affine::FromColumns(Column(inverse, 0), Column(inverse, 1), Column(inverse, 2), {-t.x, -t.y, -t.z});
}

// Allows unpacking such as x, y, z = point. It gives iteration only, without indexing, so these
// objects don't count as Python sequences.
py::iterator IterateTriple(const Vec& v) { return py::iter(py::make_tuple(v.x, v.y, v.z)); }

// --- reprs: the constructor call that gives the value back, numbers as Python writes floats

std::string FloatText(double value) { return py::repr(py::float_(value)).cast<std::string>(); }

std::string TripleText(std::string_view type, const Vec& v) {
    return std::string(type) + "(" + FloatText(v.x) + ", " + FloatText(v.y) + ", " + FloatText(v.z) + ")";
}

// Transformation(), .translation(...) or .scaling(f) where one of them gives the matrix
// exactly; any other matrix, which no public constructor takes, as its rows in angle brackets.
std::string TransformText(const Affine& a) {
    const Vec c0 = Column(a, 0);
    const Vec c1 = Column(a, 1);
    const Vec c2 = Column(a, 2);
    const Vec t = a.GetTranslation();
    // The comparisons are exact, and -0.0 counts as zero. A NaN entry equals nothing, so such a
    // matrix ends in the bracketed form.
    const bool off_diagonal_zero = c0.y == 0 && c0.z == 0 && c1.x == 0 && c1.z == 0 && c2.x == 0 && c2.y == 0;
    const bool uniform = off_diagonal_zero && c0.x == c1.y && c1.y == c2.z;
    if (uniform && c0.x == 1) {
        if (t == Vec{}) return "Transformation()";
        return "Transformation.translation(" + TripleText("Vector3d", t) + ")";
    }
    // Infinity equals itself and would pass the uniform test, but scaling() refuses it, hence the
    // finiteness check. A scale combined with a translation fits no single constructor and falls
    // through to the rows.
    if (uniform && t == Vec{} && std::isfinite(c0.x)) return "Transformation.scaling(" + FloatText(c0.x) + ")";
    std::string text = "<Transformation [";
    for (int row = 0; row < 3; ++row) {
        if (row > 0) text += ", ";
        text += "[";
        for (int column = 0; column < 3; ++column) {
            // The storage goes by columns and the text by rows, hence the index. A scale of 2 with
            // translation (1, 0, 0) starts with the row [2.0, 0.0, 0.0, 1.0].
            text += FloatText(a.m[static_cast<std::size_t>(3 * column + row)]) + ", ";
        }
        text += FloatText(a.m[static_cast<std::size_t>(9 + row)]) + "]";
    }
    return text + "]>";
}

void BindPoint(py::module_& geom) {
    // Point3d([1, 2, 3]) fails the first constructor, as a list is no number, and is then taken by
    // the sequence one. The coordinates have getters only, so a point cannot change after it is
    // made.
    py::class_<PointValue>(geom, "Point3d")
        .def(py::init([](double x, double y, double z) { return PointValue{FiniteVec(x, y, z)}; }), py::arg("x") = 0.0,
             py::arg("y") = 0.0, py::arg("z") = 0.0)
        .def(py::init([](const py::sequence& values) { return PointValue{PointFromPython(values)}; }),
             py::arg("values"), py::pos_only())
        .def_property_readonly("x", [](const PointValue& self) { return self.p.x; })
        .def_property_readonly("y", [](const PointValue& self) { return self.p.y; })
        .def_property_readonly("z", [](const PointValue& self) { return self.p.z; })
        .def("__iter__", [](const PointValue& self) { return IterateTriple(self.p); })
        .def("__repr__", [](const PointValue& self) { return TripleText("Point3d", self.p); })
        .def("__eq__", [](const PointValue& self, const PointValue& other) { return self.p == other.p; })
        .def("__add__", [](const PointValue& self, const VectorValue& other) { return PointValue{self.p + other.v}; })
        .def("__sub__", [](const PointValue& self, const PointValue& other) { return VectorValue{self.p - other.p}; })
        .def("__sub__", [](const PointValue& self, const VectorValue& other) { return PointValue{self.p - other.v}; })
        .def("distance", [](const PointValue& self, const py::object& other) {
            // The argument goes through PointFromPython, so a plain triple such as (0, 0, 0) works
            // as well as a Point3d.
            const Vec d = self.p - PointFromPython(other);
            return Length(d);
        });
}

void BindVector(py::module_& geom) {
    py::class_<VectorValue>(geom, "Vector3d")
        .def(py::init([](double x, double y, double z) { return VectorValue{FiniteVec(x, y, z)}; }),
             py::arg("x") = 0.0, py::arg("y") = 0.0, py::arg("z") = 0.0)
        .def_property_readonly("x", [](const VectorValue& self) { return self.v.x; })
        .def_property_readonly("y", [](const VectorValue& self) { return self.v.y; })
        .def_property_readonly("z", [](const VectorValue& self) { return self.v.z; })
        .def_property_readonly("length", [](const VectorValue& self) { return Length(self.v); })
        .def("__iter__", [](const VectorValue& self) { return IterateTriple(self.v); })
        .def("__repr__", [](const VectorValue& self) { return TripleText("Vector3d", self.v); })
        .def("__eq__", [](const VectorValue& self, const VectorValue& other) { return self.v == other.v; })
        .def("__add__", [](const VectorValue& self, const VectorValue& other) { return VectorValue{self.v + other.v}; })
        .def("__sub__", [](const VectorValue& self, const VectorValue& other) { return VectorValue{self.v - other.v}; })
        .def("__neg__", [](const VectorValue& self) { return VectorValue{{-self.v.x, -self.v.y, -self.v.z}}; })
        .def("__mul__", [](const VectorValue& self, double s) { return VectorValue{self.v * Finite(s)}; })
        .def("dot", [](const VectorValue& self, const VectorValue& other) { return Dot(self.v, other.v); })
        .def("cross", [](const VectorValue& self, const VectorValue& other) { return VectorValue{Cross(self.v, other.v)}; })
        .def("normalize", [](const VectorValue& self) { return VectorValue{Unit(self.v)}; })
        .def("angle_between", [](const VectorValue& self, const VectorValue& other) {
            // Unit raises for a zero vector on either side, so there is always an angle to return
            // below.
            const Vec w = Unit(other.v);  // the argument is checked first
            const Vec u = Unit(self.v);
            // The half-chord form stays accurate for nearly parallel and nearly opposite vectors.
            if (Dot(u, w) < 0) {
                // More than a right angle apart, the sum is the short vector. At 120 degrees its
                // length is 1, h is 0.5 and asin gives pi/6, so the result is pi - pi/3 = 2*pi/3.
                const double h = std::clamp(Length(w + u) / 2, -1.0, 1.0);
                return kPi - 2 * std::asin(h);
            }
            // Unit vectors at angle a differ by a chord of length 2*sin(a/2). Perpendicular ones
            // give h of about 0.707, asin gives pi/4, and doubling gives pi/2. The clamp keeps
            // asin within its domain.
            const double h = std::clamp(Length(w - u) / 2, -1.0, 1.0);
            return 2 * std::asin(h);
        });
}

void BindTransformation(py::module_& geom) {
    py::class_<TransformValue>(geom, "Transformation")
        .def(py::init([] { return TransformValue{Affine::Identity()}; }))
        .def_static("translation", [](const VectorValue& v) { return TransformValue{Affine::Translation(v.v)}; })
        .def_static("scaling", [](double f) {
            // Zero and negative factors are accepted. Scaling by zero makes a valid value, but its
            // inverse() raises.
            Finite(f);
            return TransformValue{Affine::Scaling(f, f, f)};
        })
        .def_static(
            "rotation",
            [](const VectorValue& axis, double angle) {
                // Called only for its check; RotationAboutOrigin relies on a non-zero axis.
                DirectionLength(axis.v);
                Finite(angle);
                return TransformValue{RotationAboutOrigin(axis.v, ReducedAngle(angle))};
            },
            py::arg("axis"), py::arg("angle"), py::pos_only())
        .def_static(
            "rotation",
            [](const py::object& origin_value, const py::object& axis_value, double angle) {
                // The angle is checked first, then the axis, then the origin, so with several bad
                // arguments the first of these decides the error. Axis and origin may be plain
                // triples, as they are converted here.
                const double reduced = ReducedAngle(Finite(angle));
                const Vec axis = VectorFromPython(axis_value);
                DirectionLength(axis);
                const Vec origin = PointFromPython(origin_value);
                const Affine linear = RotationAboutOrigin(axis, reduced);
                // Turning about a point o is L*(p - o) + o, so the translation is o - L*o. For o =
                // (1, 0, 0) and a quarter turn about z, L*o is (0, 1, 0) and the translation (1,
                // -1, 0), which leaves o where it was.
                return TransformValue{Affine::FromColumns(Column(linear, 0), Column(linear, 1), Column(linear, 2),
                                                          origin - ApplyLinear(linear, origin))};
            },
            py::arg("origin"), py::arg("axis"), py::arg("angle"))
        .def("__repr__", [](const TransformValue& self) { return TransformText(self.a); })
        .def("__eq__", [](const TransformValue& self, const TransformValue& other) { return self.a.m == other.a.m; })
        .def("__mul__", [](const TransformValue& self, const TransformValue& other) {
            return TransformValue{Compose(self.a, other.a)};
        })
        .def("__mul__", [](const TransformValue& self, const PointValue& p) {
            // Points take the translation and vectors don't: a move by (5, 0, 0) takes the point
            // (1, 0, 0) to (6, 0, 0) but leaves the vector (1, 0, 0) alone.
            return PointValue{ApplyLinear(self.a, p.p) + self.a.GetTranslation()};
        })
        .def("__mul__", [](const TransformValue& self, const VectorValue& v) { return VectorValue{ApplyLinear(self.a, v.v)}; })
        .def("inverse", [](const TransformValue& self) { return TransformValue{Inverse(self.a)}; });
}

double SequenceNumber(const py::sequence& values, Py_ssize_t index) {
    // PySequence_GetItem returns a new reference, which reinterpret_steal below takes over, so it
    // is released even if the cast throws. On null the Python error is already set and is passed
    // on.
    PyObject* item = PySequence_GetItem(values.ptr(), index);
    if (item == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(item).cast<double>();
}

void BindFunctions(py::module_& geom) {
    // inches(10) is 0.254 metres, and to_inches(0.254) leads back to 10. The model works in
    // metres, so scripts convert on the way in and out.
    geom.def("inches", [](double x) { return Finite(x) * kMetresPerInch; }, py::arg("x"), py::pos_only());
    geom.def("mm", [](double x) { return Finite(x) * 0.001; }, py::arg("x"), py::pos_only());
    geom.def("to_inches", [](double x) { return Finite(x) / kMetresPerInch; }, py::arg("x"), py::pos_only());
    geom.def("to_mm", [](double x) { return Finite(x) * 1000; }, py::arg("x"), py::pos_only());
    // The constructors other bindings use to hand values back; no finiteness check.
    geom.def("_point", [](double x, double y, double z) { return PointValue{{x, y, z}}; });
    geom.def("_vector", [](double x, double y, double z) { return VectorValue{{x, y, z}}; });
    // Twelve numbers, the 3 x 4 matrix [L | t] row by row; no length check: a short
    // sequence fails with its own IndexError, extra items are ignored.
    geom.def("_transform", [](const py::sequence& values) {
        Affine a = Affine::Identity();
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                // Undoes the row order of TransformToPython, so both must change together. Item 4
                // (row 1, column 0) lands in m[1], and item 7, the end of that row, in m[10], the
                // y of the translation.
                a.m[static_cast<std::size_t>(3 * column + row)] = SequenceNumber(values, 4 * row + column);
            }
            a.m[static_cast<std::size_t>(9 + row)] = SequenceNumber(values, 4 * row + 3);
        }
        return TransformValue{a};
    });
}

}  // namespace

cgmath::Point3<double> PointFromPython(py::handle value) {
    // A Point3d is taken as it is, without a new finiteness check.
    if (value && py::isinstance<PointValue>(value)) return value.cast<const PointValue&>().p;
    // A str is a sequence too, so it is excluded by name; "abc" would otherwise pass the length
    // check. A Vector3d also ends here, as it cannot be indexed, so vectors are not taken for
    // points.
    if (!value || PySequence_Check(value.ptr()) == 0 || PyUnicode_Check(value.ptr())) {
        throw py::type_error("Expected Point3d or a three-number sequence");
    }
    const Py_ssize_t size = PySequence_Size(value.ptr());
    // A negative size means that the object's own __len__ raised; that error is passed on instead
    // of the ValueError below.
    if (size < 0) throw py::error_already_set();
    if (size != 3) throw py::value_error("Expected three coordinates");
    const auto values = py::reinterpret_borrow<py::sequence>(value);
    Vec p;
    p.x = Finite(SequenceNumber(values, 0));
    p.y = Finite(SequenceNumber(values, 1));
    p.z = Finite(SequenceNumber(values, 2));
    return p;
}

// More lenient than PointFromPython: besides a Vector3d it accepts a Point3d or a triple by
// falling through. The error text then names Point3d, even though a vector was wanted.
cgmath::Point3<double> VectorFromPython(py::handle value) {
    if (value && py::isinstance<VectorValue>(value)) return value.cast<const VectorValue&>().v;
    return PointFromPython(value);
}

// There is no sequence form for transformations; the cast throws for anything that is not a
// Transformation.
cgmath::Affine3<double> TransformFromPython(py::handle value) { return value.cast<const TransformValue&>().a; }

// The entity bindings import this module as zeltrav.geom and call its underscore functions by
// name, so renaming either breaks them at run time, not at compile time.
void BindGeomModule(py::module_& geom) {
    BindPoint(geom);
    BindVector(geom);
    BindTransformation(geom);
    BindFunctions(geom);
}

}  // namespace scripting
