# shellcheck shell=bash
# Object store plug-in of deploy/cluster: a one-node Ceph RADOS Gateway
# (deploy/objectstore). Its settings, keys included, reach the instances
# through the environment file it writes, never through a command line.
# shellcheck disable=SC2154 # here: deploy/, set by deploy/cluster, which sources this
object_store_up() {
  "$here/objectstore" up "$1/object-store" >&2
}
object_store_down() {
  "$here/objectstore" down "$1/object-store" >&2 || true
}
