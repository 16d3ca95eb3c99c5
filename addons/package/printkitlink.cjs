// The printkitlink add-on, built beside this file.
module.exports = require('./addons/printkitlink.node');
