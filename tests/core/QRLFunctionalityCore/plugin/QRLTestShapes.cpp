/*
 * Defines the members of the shape hierarchy and registers Shape and Circle with the registry kept
 * here; other kinds can be added from outside. The readers and writers turn a failing iterator
 * call into -1.
 */
#include "QRLTestShapes.h"

QRL_DEFINE_DERIVED_REGISTRY(qrltest::Shape);

namespace qrltest {

Shape::Shape() = default;
Shape::Shape(const Shape& other) = default;
Shape& Shape::operator=(const Shape& other) = default;
Shape::~Shape() = default;

std::string Shape::kind() const { return "shape"; }
int Shape::size() const { return -1; }

int Shape::Reader::operator()(const QRL::QRLMessageIterator& it, Shape& s) const {
  return it.getValue(s.id, kShapeId) == 0 ? 0 : -1;
}

int Shape::Writer::operator()(QRL::QRLMessageIterator& it, const Shape& s) const {
  return it.putValue(s.id, kShapeId) == 0 ? 0 : -1;
}

std::string Circle::kind() const { return "circle"; }
int Circle::size() const { return radius; }

int Circle::Reader::operator()(const QRL::QRLMessageIterator& it, Circle& c) const {
  // Id 0 keeps the base part on the circle's own node instead of a child. When the radius is then
  // missing, the read fails with c.id already overwritten.
  if (it.getObject(static_cast<Shape&>(c), Shape::Reader(), 0) != 0) return -1;
  return it.getValue(c.radius, kShapeSize) == 0 ? 0 : -1;
}

int Circle::Writer::operator()(QRL::QRLMessageIterator& it, const Circle& c) const {
  if (it.putObject(static_cast<const Shape&>(c), Shape::Writer(), 0) != 0) return -1;
  return it.putValue(c.radius, kShapeSize) == 0 ? 0 : -1;
}

QRL_REGISTER_DERIVED_PARSER(shapeRegistration, true, Shape);
QRL_REGISTER_DERIVED_PARSER(circleRegistration, false, Circle, Shape);

}  // namespace qrltest
